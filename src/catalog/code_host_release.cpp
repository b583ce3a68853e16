/*
 * Turns a repository name, a release tag and a checksum list into a release record, then finds the
 * file in it that suits a machine. The tag comes from tag_from_release_url and the digests from
 * parse_checksum_list; release_from_github_assets joins both into assets whose addresses follow
 * the fixed download layout. pick_platform_asset then reads each asset's file name with
 * parse_asset_name and compares the pieces with the tokens for the operating system and
 * architecture. Bad lines and unstructured names are skipped one by one, so they do not spoil the
 * rest of the release.
 */
#include "catalog/code_host_release.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/file_names.h"
#include "base/unicode.h"
#include "identity/maker.h"

namespace vakro::catalog {
namespace {

using model::PackageKind;

constexpr std::size_t kMaxTagBytes = 64;
constexpr std::size_t kMaxFileNameBytes = 200;
// A SHA-256 digest is 256 bits, four per hexadecimal digit: 256 / 4 = 64.
constexpr std::size_t kDigestLength = 64;

// The suffix is cut off the file name whole, so "-portable" never reaches the platform piece.
struct SuffixKind {
  std::string_view suffix;
  PackageKind kind;
};

// Tried in this order: "-portable.zip" must win over any shorter ending.
constexpr std::array<SuffixKind, 8> kPackageSuffixes{{
    {"-portable.zip", PackageKind::PortableZip},
    {".tar.gz", PackageKind::TarGz},
    {".msi", PackageKind::Msi},
    {".dmg", PackageKind::Dmg},
    {".AppImage", PackageKind::AppImage},
    {".deb", PackageKind::Deb},
    {".rpm", PackageKind::Rpm},
    {".flatpak", PackageKind::Flatpak},
}};

constexpr std::array<std::string_view, 2> kWindowsX64Tokens{"windows-x64", "windows-x86"};
constexpr std::array<std::string_view, 1> kWindowsX86Tokens{"windows-x86"};
// The native build comes first; the other two run under Windows' emulation and are taken only when
// no better token matches for the same package kind.
constexpr std::array<std::string_view, 3> kWindowsArm64Tokens{"windows-arm64", "windows-x64", "windows-x86"};
constexpr std::array<std::string_view, 4> kMacOsTokens{"macos-universal", "macos-aarch64", "macos-arm64",
                                                       "macos-x86_64"};
constexpr std::array<std::string_view, 1> kLinuxX64Tokens{"linux-x86_64"};
constexpr std::array<std::string_view, 1> kLinuxArm64Tokens{"linux-aarch64"};
constexpr std::array<std::string_view, 1> kLinuxRiscV64Tokens{"linux-riscv64"};
constexpr std::array<std::string_view, 1> kFreeBsdX64Tokens{"freebsd-x86_64"};

// The platform tokens this machine can run, most preferred first.
std::span<const std::string_view> platform_tokens(PlatformOs os, PlatformArch arch) {
  switch (os) {
    case PlatformOs::Windows:
      switch (arch) {
        case PlatformArch::X64:
          return kWindowsX64Tokens;
        case PlatformArch::X86:
          return kWindowsX86Tokens;
        case PlatformArch::Arm64:
          return kWindowsArm64Tokens;
        case PlatformArch::RiscV64:
          // An empty list means no package can match, so pick_platform_asset returns none.
          return {};
      }
      return {};
    case PlatformOs::MacOs:
      return kMacOsTokens;
    case PlatformOs::Linux:
      switch (arch) {
        case PlatformArch::X64:
          return kLinuxX64Tokens;
        case PlatformArch::Arm64:
          return kLinuxArm64Tokens;
        case PlatformArch::RiscV64:
          return kLinuxRiscV64Tokens;
        case PlatformArch::X86:
          return {};
      }
      return {};
    case PlatformOs::FreeBsd:
      return arch == PlatformArch::X64 ? kFreeBsdX64Tokens : std::span<const std::string_view>{};
  }
  return {};
}

// Leaves out '/', '?', '#' and '%', so a tag that passes is one plain path segment and carries no
// query, fragment or escape.
bool is_tag_byte(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.' || c == '_';
}

// Splits a trimmed line at its first white-space character.
std::pair<std::string_view, std::string_view> split_at_white_space(std::string_view line) {
  for (std::size_t pos = 0; pos < line.size();) {
    // next_code_point moves pos past the character it reads, so the start is kept to leave the
    // white space at the head of the second part.
    const std::size_t start = pos;
    if (unicode::is_white_space(unicode::next_code_point(line, pos))) {
      return {line.substr(0, start), line.substr(start)};
    }
  }
  return {line, {}};
}

// Reads "digest name" or "digest *name"; the star is how sha256sum marks a file read in binary
// mode. Nothing is returned unless both pieces pass their checks, which is what ChecksumEntry
// promises its users.
std::optional<ChecksumEntry> read_checksum_line(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  const auto [digest, rest] = split_at_white_space(unicode::trim_white_space(line));
  std::string_view name = unicode::trim_start_white_space(rest);
  // find_first_not_of gives npos for an empty or all-star name; the cap at size() keeps
  // remove_prefix within the text.
  name.remove_prefix(std::min(name.find_first_not_of('*'), name.size()));
  auto lower = lower_case_sha256(digest);
  if (!lower || !is_safe_file_name(name)) return std::nullopt;
  return ChecksumEntry{.digest = std::move(*lower), .name = std::string(name)};
}

// Gives "daduded-2.1.0-windows-x64" and Msi for "daduded-2.1.0-windows-x64.msi". The comparison is
// case-sensitive, and the stem is a view into file_name, which must outlive it.
std::optional<std::pair<std::string_view, PackageKind>> split_package_suffix(std::string_view file_name) {
  for (const auto& [suffix, kind] : kPackageSuffixes) {
    if (file_name.ends_with(suffix))
      return std::pair{file_name.substr(0, file_name.size() - suffix.size()), kind};
  }
  return std::nullopt;
}

}  // namespace

// The other address builders append the repository directly, so they depend on the closing slash.
std::string code_host_web_address() {
  return fmt::format("{}/", identity::kCodeHostWebsite);
}

std::string release_download_prefix(std::string_view repository) {
  return fmt::format("{}{}/releases/download/", code_host_web_address(), repository);
}

std::string release_page_url(std::string_view repository, std::string_view tag) {
  return fmt::format("{}{}/releases/tag/{}", code_host_web_address(), repository, tag);
}

std::string latest_release_url(std::string_view repository) {
  return fmt::format("{}{}/releases/latest", code_host_web_address(), repository);
}

std::string checksum_list_url(std::string_view repository, std::string_view tag) {
  return fmt::format("{}{}/{}", release_download_prefix(repository), tag, kChecksumListName);
}

std::optional<std::string> tag_from_release_url(std::string_view url, std::string_view repository) {
  // An empty tag makes the page address end in "/releases/tag/", which is exactly the part to
  // strip.
  const std::string prefix = release_page_url(repository, "");
  if (!url.starts_with(prefix)) return std::nullopt;
  const std::string_view tag = url.substr(prefix.size());
  if (tag.empty() || tag.size() > kMaxTagBytes || !std::ranges::all_of(tag, is_tag_byte)) return std::nullopt;
  return std::string(tag);
}

std::vector<ChecksumEntry> parse_checksum_list(std::string_view text) {
  std::vector<ChecksumEntry> entries;
  // With <= a text that ends in a newline yields one more, empty line, and so does an empty text;
  // its digest has the wrong length, so it adds no entry. After the last line end is text.size(),
  // and end + 1 stops the loop.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (auto entry = read_checksum_line(text.substr(start, end - start)))
      entries.push_back(std::move(*entry));
    start = end + 1;
  }
  return entries;
}

bool is_safe_file_name(std::string_view name) {
  return name.size() <= kMaxFileNameBytes && !name.starts_with('.') && is_windows_safe_file_name(name);
}

std::optional<std::string> lower_case_sha256(std::string_view text) {
  if (text.size() != kDigestLength || !std::ranges::all_of(text, is_ascii_hex_digit)) return std::nullopt;
  return ascii_lowercase(text);
}

Release release_from_github_assets(std::string_view repository, std::string_view tag,
                                   std::span<const ChecksumEntry> entries) {
  const std::string download_prefix = release_download_prefix(repository);
  Release release;
  release.tag = tag;
  // Stays empty when the tag does not parse as a version; version_text then falls back to the tag.
  release.version = parse_version_tag(tag);
  release.name = tag;
  release.html_url = release_page_url(repository, tag);
  release.assets.reserve(entries.size() + 1);
  for (const ChecksumEntry& entry : entries) {
    release.assets.push_back(Asset{
        .name = entry.name,
        .size = 0,
        .url = fmt::format("{}{}/{}", download_prefix, tag, entry.name),
        .sha256 = entry.digest,
    });
  }
  // The list goes last and has no digest of its own. Its ".txt" ending is no package suffix, so
  // pick_platform_asset never chooses it.
  release.assets.push_back(Asset{
      .name = std::string(kChecksumListName),
      .size = 0,
      .url = checksum_list_url(repository, tag),
      .sha256 = std::nullopt,
  });
  return release;
}

std::optional<ParsedAssetName> parse_asset_name(std::string_view file_name,
                                                std::span<const std::string> prefixes) {
  const auto split = split_package_suffix(file_name);
  if (!split) return std::nullopt;
  const auto [stem, kind] = *split;
  for (const std::string& prefix : prefixes) {
    // The length test must come first, because it makes stem[prefix.size()] a valid index. The
    // dash keeps the prefix "photo" from matching "photoapp-1.0.0-linux-x86_64".
    if (stem.size() <= prefix.size() || !stem.starts_with(prefix) || stem[prefix.size()] != '-') continue;
    const std::string_view rest = stem.substr(prefix.size() + 1);
    // The pieces are cut from the right because a version may hold dashes itself:
    // "2.1.0-beta-windows-x64" splits into "2.1.0-beta" and "windows-x64".
    const std::size_t arch_dash = rest.rfind('-');
    // A dash at position 0 is refused here, since arch_dash - 1 would wrap round and search the
    // whole text again.
    if (arch_dash == std::string_view::npos || arch_dash == 0) return std::nullopt;
    const std::size_t os_dash = rest.rfind('-', arch_dash - 1);
    // Too few pieces: the name is not structured, whatever prefix is tried.
    if (os_dash == std::string_view::npos) return std::nullopt;
    const std::string_view version = rest.substr(0, os_dash);
    // Goes on to the next prefix, as one may begin another: for "app-pro-1.0.0-linux-x86_64" the
    // prefix "app" leaves the version "pro-1.0.0", while "app-pro" leaves "1.0.0".
    if (version.empty() || !is_ascii_digit(version.front()) || !parse_version_tag(version)) continue;
    return ParsedAssetName{
        .product = prefix,
        .version = std::string(version),
        .platform = std::string(rest.substr(os_dash + 1)),
        .kind = kind,
    };
  }
  return std::nullopt;
}

std::optional<std::pair<Asset, model::PackageKind>> pick_platform_asset(
    const Release& release, std::span<const std::string> prefixes, PlatformOs os, PlatformArch arch,
    std::span<const model::PackageKind> preferred_kinds) {
  struct Candidate {
    // Points into release.assets, which stays unchanged during the call; the chosen asset is
    // copied out.
    const Asset* asset;
    ParsedAssetName parsed;
  };
  std::vector<Candidate> candidates;
  for (const Asset& asset : release.assets) {
    if (auto parsed = parse_asset_name(asset.name, prefixes))
      candidates.push_back({&asset, std::move(*parsed)});
  }
  // Kind outranks platform: with Msi before PortableZip on Arm64 Windows, a "windows-x86" .msi
  // beats a "windows-arm64" portable zip. An empty preferred_kinds finds nothing.
  for (const PackageKind kind : preferred_kinds) {
    for (const std::string_view token : platform_tokens(os, arch)) {
      for (const Candidate& candidate : candidates) {
        if (candidate.parsed.kind == kind && candidate.parsed.platform == token) {
          return std::pair{*candidate.asset, kind};
        }
      }
    }
  }
  return std::nullopt;
}

std::string version_text(const Release& release) {
  return release.version ? release.version->to_string() : release.tag;
}

}  // namespace vakro::catalog
