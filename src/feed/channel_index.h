#pragma once
// The records of the signed channel index document as they are read, before
// any rule about their content is applied (see verified_index.h).
//
// Every record is an object (keys matched exactly, in any order; unknown keys
// skipped; a known key given twice is an error) or an array of its values in
// field order. Maps are ordered by key; a key given twice keeps the last value.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "feed/requirements.h"

namespace vakro::feed {

enum class TargetPlatform : std::uint8_t {
  WindowsX64 = 0,
  WindowsArm64 = 1,
  MacosArm64 = 2,
  MacosX64 = 3,
  LinuxX64 = 4,
  LinuxArm64 = 5,
};

inline constexpr std::array<std::string_view, 6> kTargetPlatformSpellings{
    "windows-x64", "windows-arm64", "macos-arm64", "macos-x64", "linux-x64", "linux-arm64"};

// Byte for byte: no trimming, no case folding.
[[nodiscard]] std::optional<TargetPlatform> target_platform_from_spelling(std::string_view spelling);
[[nodiscard]] std::string_view spelling(TargetPlatform platform);

// The spelling, or an object whose only key is the spelling and whose value is null.
[[nodiscard]] json::Result<TargetPlatform> read_target_platform(const json::Value& value);

// One build of one product for one platform; 15 values, in this order.
struct WireEntry {
  std::string product{};
  TargetPlatform platform = TargetPlatform::WindowsX64;
  std::string version{};
  std::string upstream_version{};
  std::uint32_t revision = 0;
  std::string machine_version{};
  std::string url{};
  std::string artifact_sha256{};
  std::uint64_t size = 0;
  std::optional<std::string> min_os{};  // free text, carried along
  std::optional<Requirements> requirements{};
  std::optional<std::int64_t> published{};             // carried along
  std::map<std::string, std::string> release_notes{};  // language code -> relative path
  std::string sha256{};                                // of the platform manifest
  std::string manifest_url{};

  bool operator==(const WireEntry&) const = default;
};

struct WireProduct {
  std::string id{};
  std::map<std::string, WireEntry> platforms{};  // keyed by the platform spelling as written

  bool operator==(const WireProduct&) const = default;
};

struct WireIndex {
  std::uint32_t schema = 0;
  std::int64_t created = 0;  // Unix seconds
  std::int64_t expires = 0;  // Unix seconds
  std::vector<WireProduct> products{};

  bool operator==(const WireIndex&) const = default;
};

// One JSON value, white space around it and nothing else. The error says
// where reading stopped.
[[nodiscard]] json::Result<WireIndex> read_wire_index(std::string_view text);

}  // namespace vakro::feed
