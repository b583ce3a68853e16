#pragma once
// The release record that every release source yields.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/va_version.h"

namespace vakro::catalog {

// One file of a release.
struct Asset {
  std::string name;
  std::uint64_t size = 0;  // 0 when the size is unavailable
  std::string url;
  std::optional<std::string> sha256;  // 64 lower-case hexadecimal digits

  bool operator==(const Asset&) const = default;
};

// One published release; assets in published order.
struct Release {
  std::string tag;
  std::optional<SemanticVersion> version;  // the tag as read by parse_version_tag
  std::string name;
  std::optional<std::int64_t> published_at;  // Unix seconds
  std::string html_url;
  std::string notes;
  bool prerelease = false;
  std::vector<Asset> assets;

  bool operator==(const Release&) const = default;
};

}  // namespace vakro::catalog
