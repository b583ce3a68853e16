#pragma once
// The channel index turned into checked builds and a trust state. Trust
// problems are not failures: an index that is unsigned, wrongly signed,
// expired or dated in the future comes back with its trust when its content
// is sound, and the caller must look at `trust` before using `entries`.
//
// Pure functions, callable from any thread at once.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feed/channel_index.h"
#include "feed/feed_error.h"
#include "feed/requirements.h"

namespace vakro::feed {

// 0 to 3 share their values with the FeedError codes of the same names.
enum class IndexTrust : std::uint8_t {
  NotSigned = 0,         // no signature, and unsigned indexes are not allowed
  SignatureInvalid = 1,  // a signature was supplied and does not verify
  Expired = 2,           // verified or allowed unsigned, but now >= expires
  FutureDated = 3,       // verified or allowed unsigned, but created > now + 300 s
  Trusted = 4,
  UnsignedAllowed = 5,
};

inline constexpr std::size_t kMaxIndexBytes = 1'048'576;
inline constexpr std::size_t kMaxSignatureBytes = 16'384;
// How far the index's creation may lie ahead of the caller's clock.
inline constexpr std::int64_t kAllowedClockSkewSeconds = 300;

// One checked build. `version` is not kept: it equals `machine_version`.
struct ChannelEntry {
  std::string product{};
  TargetPlatform platform = TargetPlatform::WindowsX64;
  std::string upstream_version{};       // X.Y.Z
  std::string machine_version{};        // X.Y.N with N = Z * 100 + revision
  std::uint32_t revision = 0;           // 1 to 99
  std::string url{};                    // relative to the channel
  std::string artifact_sha256{};        // lower case
  std::uint64_t size = 0;               // never 0
  std::optional<std::string> sha256{};  // of the platform manifest, lower case; always set from an index
  std::optional<std::string> manifest_url{};  // always set from an index
  std::optional<std::string> min_os{};
  std::optional<Requirements> requirements{};
  std::optional<std::int64_t> published{};
  std::map<std::string, std::string> release_notes{};  // language code -> relative path

  bool operator==(const ChannelEntry&) const = default;
};

struct VerifiedIndex {
  std::vector<ChannelEntry> entries{};  // products in document order, each product's platforms by key
  std::int64_t created = 0;
  std::int64_t expires = 0;
  IndexTrust trust = IndexTrust::NotSigned;
};

// `signature` is none when no signature file was fetched; an empty one was
// fetched and is judged. `now` is the caller's clock in Unix seconds.
[[nodiscard]] std::expected<VerifiedIndex, FeedError> parse_channel_index(
    std::string_view index, std::optional<std::string_view> signature, bool allow_unsigned, std::int64_t now,
    std::string_view key_id, std::string_view public_key);

// Versions, revision, size, digests and addresses of one entry.
[[nodiscard]] std::expected<void, FeedError> check_channel_entry(const ChannelEntry& entry);

// What follows the last "/" of the entry's `url`, or all of it.
[[nodiscard]] std::string_view entry_file_name(const ChannelEntry& entry);

// 1 to 64 bytes of a-z, 0-9 and "-": the ids of products and repositories.
[[nodiscard]] bool is_valid_id(std::string_view id);

// Created more than the allowed skew after `now` (the sum saturating).
[[nodiscard]] bool is_future_dated(std::int64_t created, std::int64_t now);

}  // namespace vakro::feed
