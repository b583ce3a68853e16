#pragma once
// What a published build needs of the machine, as the channel index entries
// and the platform manifests state it. Equality is field by field: absent
// equals only absent, and the order and case of processor features count, so
// an absent record never equals an empty one (compare std::optional values).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace vakro::feed {

// Lowest operating system per family; absent means no floor for it.
struct MinOs {
  std::optional<std::uint32_t> windows_build{};
  std::optional<std::string> macos{};  // dotted decimal version
  std::optional<std::string> glibc{};  // dotted decimal version

  bool operator==(const MinOs&) const = default;
};

enum class GpuNeed : std::uint8_t { None = 0, Recommended = 1, Required = 2 };

struct Requirements {
  std::optional<MinOs> min_os{};
  std::optional<std::uint64_t> ram_mb{};   // units of 1,048,576 bytes of physical memory
  std::optional<std::uint64_t> disk_mb{};  // units of 1,048,576 bytes free on the install volume
  std::vector<std::string> cpu_features{};
  std::optional<GpuNeed> gpu{};  // absent is not the same as None

  bool operator==(const Requirements&) const = default;
};

// An object (keys in any order, unknown ones skipped) or an array of the
// five values in field order; missing or null optional values are absent,
// a missing `cpu_features` is empty but null is an error.
[[nodiscard]] json::Result<Requirements> read_requirements(const json::Value& value);
[[nodiscard]] json::Result<MinOs> read_min_os(const json::Value& value);
[[nodiscard]] json::Result<GpuNeed> read_gpu_need(const json::Value& value);

}  // namespace vakro::feed
