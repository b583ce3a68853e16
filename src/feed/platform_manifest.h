#pragma once
// The manifest published beside one build: it restates the build and lists
// every file of it. It is not signed; the signed channel index pins its
// exact bytes by SHA-256, so nothing unpinned is ever parsed. Pure, callable
// from any thread.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "feed/channel_index.h"
#include "feed/feed_error.h"
#include "feed/requirements.h"
#include "feed/verified_index.h"

namespace vakro::feed {

inline constexpr std::size_t kMaxManifestBytes = 1'048'576;
inline constexpr std::uint32_t kManifestSchema = 1;

struct ManifestFile {
  std::string name{};    // the last segment of `url`
  std::string url{};     // relative to the channel, as written
  std::string sha256{};  // either case as read
  std::uint64_t size = 0;

  bool operator==(const ManifestFile&) const = default;
};

struct PlatformManifest {
  std::uint32_t schema = 0;
  std::string product{};
  TargetPlatform platform = TargetPlatform::WindowsX64;
  std::string version{};
  std::string upstream_version{};
  std::uint32_t revision = 0;
  std::string machine_version{};
  std::vector<ManifestFile> files{};
  std::optional<Requirements> requirements{};

  bool operator==(const PlatformManifest&) const = default;
};

// An object, or an array of the nine values in order of which only the last
// may be left out. No content rule is applied.
[[nodiscard]] json::Result<PlatformManifest> read_platform_manifest(std::string_view text);

// One entry per listed file, in the manifest's order: copies of `entry` with
// the file's `url`, digest (lower-cased) and `size`.
//   TooLarge: over 1 MiB, looked at first;
//   ManifestMismatch: the entry pins no manifest digest; a schema other than
//     1; product, platform, versions, revision or requirements that differ
//     from the entry; no files; a name that is not its address's last
//     segment; an address listed twice; the entry's installer not listed;
//   IntegrityFailure: the bytes are not the pinned ones (checked before parsing);
//   Unreadable: not a readable manifest;
//   InvalidReleaseData, InvalidAddress: a file's entry fails check_channel_entry.
[[nodiscard]] std::expected<std::vector<ChannelEntry>, FeedError> parse_platform_manifest(
    const ChannelEntry& entry, std::string_view body);

}  // namespace vakro::feed
