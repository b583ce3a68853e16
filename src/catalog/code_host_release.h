#pragma once
// Releases published as the files of a code-hosting repository's release:
// the tag behind the latest-release redirect, the "SHA256SUMS.txt" checksum
// list, the release record built from it, the structured asset file names and
// the asset that fits this machine. Pure functions, callable from any thread.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/release.h"
#include "model/package_kind.h"
#include "model/platform_codes.h"

namespace vakro::catalog {

using model::PlatformArch;
using model::PlatformOs;

inline constexpr std::string_view kChecksumListName = "SHA256SUMS.txt";

// One accepted line of a checksum list.
struct ChecksumEntry {
  std::string digest;  // 64 lower-case hexadecimal digits
  std::string name;    // passed is_safe_file_name

  bool operator==(const ChecksumEntry&) const = default;
};

// The pieces of a structured asset file name, "daduded-2.1.0-windows-x64.msi".
struct ParsedAssetName {
  std::string product;   // the name prefix that matched
  std::string version;   // as written
  std::string platform;  // "windows-x64": operating system and architecture
  model::PackageKind kind = model::PackageKind::Msi;

  bool operator==(const ParsedAssetName&) const = default;
};

// The code-hosting service's web address, ending in "/".
[[nodiscard]] std::string code_host_web_address();
// web address + repository + "/releases/download/"
[[nodiscard]] std::string release_download_prefix(std::string_view repository);
// web address + repository + "/releases/tag/" + tag
[[nodiscard]] std::string release_page_url(std::string_view repository, std::string_view tag);
// web address + repository + "/releases/latest"
[[nodiscard]] std::string latest_release_url(std::string_view repository);
// download prefix + tag + "/SHA256SUMS.txt"
[[nodiscard]] std::string checksum_list_url(std::string_view repository, std::string_view tag);

// The tag of a release-page address of `repository`; none for any other address.
[[nodiscard]] std::optional<std::string> tag_from_release_url(std::string_view url,
                                                              std::string_view repository);

// The lines that hold a well-formed digest and a safe name, in order.
[[nodiscard]] std::vector<ChecksumEntry> parse_checksum_list(std::string_view text);

// 1 to 200 bytes, no leading ".", and a name Windows holds as an ordinary
// file (is_windows_safe_file_name).
[[nodiscard]] bool is_safe_file_name(std::string_view name);

// The digest in lower case when `text` is exactly 64 hexadecimal digits.
[[nodiscard]] std::optional<std::string> lower_case_sha256(std::string_view text);

// The release of `tag`: one asset per checksum entry, then the list itself.
[[nodiscard]] Release release_from_github_assets(std::string_view repository, std::string_view tag,
                                                 std::span<const ChecksumEntry> entries);

[[nodiscard]] std::optional<ParsedAssetName> parse_asset_name(std::string_view file_name,
                                                              std::span<const std::string> prefixes);

// Kind order first, then the platform's token order, then asset order.
[[nodiscard]] std::optional<std::pair<Asset, model::PackageKind>> pick_platform_asset(
    const Release& release, std::span<const std::string> prefixes, PlatformOs os, PlatformArch arch,
    std::span<const model::PackageKind> preferred_kinds);

// The canonical version text when the release has a version, else its tag.
[[nodiscard]] std::string version_text(const Release& release);

}  // namespace vakro::catalog
