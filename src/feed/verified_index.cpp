/*
 * Turns the bytes of a channel index into a flat list of checked builds with a trust state.
 * parse_channel_index judges the signature over the raw bytes, reads the document, then lets the
 * dates refine that judgement. Every platform of every product passes through channel_entry, which
 * ties it to the product and key it is filed under, and check_channel_entry, which tests its
 * values. One bad entry fails the whole index, while a trust problem is only recorded in the
 * result.
 */
#include "feed/verified_index.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/saturating.h"
#include "feed/channel_address.h"
#include "feed/digest.h"
#include "feed/signature.h"

namespace vakro::feed {
namespace {

constexpr std::uint32_t kSupportedSchema = 2;
constexpr std::size_t kMaxIdBytes = 64;
constexpr std::uint32_t kMaxRevision = 99;
// With Z at most 654 and the revision at most 99, the last number of a machine version peaks at
// 654 * 100 + 99 = 65499.
constexpr std::array<std::uint32_t, 3> kMaxUpstreamParts{255, 255, 654};

IndexTrust provisional_trust(std::string_view index, std::optional<std::string_view> signature,
                             bool allow_unsigned, std::string_view key_id, std::string_view public_key) {
  // Only an absent signature can be excused by `allow_unsigned`; one that was supplied and fails
  // is SignatureInvalid whatever the switch says.
  if (!signature) return allow_unsigned ? IndexTrust::UnsignedAllowed : IndexTrust::NotSigned;
  return verify_release_sig(index, *signature, key_id, public_key) ? IndexTrust::Trusted
                                                                   : IndexTrust::SignatureInvalid;
}

// Only a verified or allowed unsigned index is judged by its dates.
IndexTrust dated_trust(IndexTrust trust, const WireIndex& index, std::int64_t now) {
  if (trust != IndexTrust::Trusted && trust != IndexTrust::UnsignedAllowed) return trust;
  // The order of the two date tests does not matter: the caller has already required created <
  // expires, so an index that has expired cannot also lie in the future.
  if (now >= index.expires) return IndexTrust::Expired;
  if (is_future_dated(index.created, now)) return IndexTrust::FutureDated;
  return trust;
}

// X.Y.Z: three decimal numbers without leading zeros, within their bounds.
std::optional<std::array<std::uint32_t, 3>> parse_upstream_version(std::string_view text) {
  std::array<std::uint32_t, 3> parts{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t dot = i + 1 < parts.size() ? text.find('.', start) : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view part = text.substr(start, dot - start);
    // Four digits without a leading zero already exceed every bound.
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
    for (char c : part) {
      if (!is_ascii_digit(c)) return std::nullopt;
    }
    // The result needs no check, since one to three digits always parse and fit.
    std::from_chars(part.data(), part.data() + part.size(), parts[i]);
    if (parts[i] > kMaxUpstreamParts[i]) return std::nullopt;
    start = dot + 1;
  }
  return parts;
}

// Takes `wire` by value so its strings can be moved into the entry. The product id, the platform
// and the doubled version must agree here, because the entry keeps just one of each.
std::expected<ChannelEntry, FeedError> channel_entry(const WireProduct& product, std::string_view key,
                                                     WireEntry wire) {
  const auto platform = target_platform_from_spelling(key);
  if (!platform || wire.product != product.id || wire.platform != *platform ||
      wire.version != wire.machine_version) {
    return std::unexpected(FeedError::InvalidReleaseData);
  }
  return ChannelEntry{
      .product = std::move(wire.product),
      .platform = wire.platform,
      .upstream_version = std::move(wire.upstream_version),
      .machine_version = std::move(wire.machine_version),
      .revision = wire.revision,
      .url = std::move(wire.url),
      .artifact_sha256 = ascii_lowercase(wire.artifact_sha256),
      .size = wire.size,
      .sha256 = ascii_lowercase(wire.sha256),
      .manifest_url = std::move(wire.manifest_url),
      .min_os = std::move(wire.min_os),
      .requirements = std::move(wire.requirements),
      .published = wire.published,
      .release_notes = std::move(wire.release_notes),
  };
}

// Stops at the first bad entry. Those appended before it stay in `entries`, so the caller has to
// drop the whole list on failure, as parse_channel_index does.
std::expected<void, FeedError> append_product_entries(WireProduct& product,
                                                      std::vector<ChannelEntry>& entries) {
  for (auto& [key, wire] : product.platforms) {
    auto entry = channel_entry(product, key, std::move(wire));
    if (!entry) return std::unexpected(entry.error());
    if (auto checked = check_channel_entry(*entry); !checked) return checked;
    entries.push_back(std::move(*entry));
  }
  return {};
}

}  // namespace

std::expected<VerifiedIndex, FeedError> parse_channel_index(std::string_view index,
                                                            std::optional<std::string_view> signature,
                                                            bool allow_unsigned, std::int64_t now,
                                                            std::string_view key_id,
                                                            std::string_view public_key) {
  // Both size limits come before any signature or parsing work; an index of exactly kMaxIndexBytes
  // still passes.
  if (index.size() > kMaxIndexBytes) return std::unexpected(FeedError::TooLarge);
  if (signature && signature->size() > kMaxSignatureBytes) return std::unexpected(FeedError::TooLarge);
  // The signature covers the bytes as fetched and is judged before they are read.
  const IndexTrust trust = provisional_trust(index, signature, allow_unsigned, key_id, public_key);

  // The document is read even when the signature is missing or wrong, so an unreadable index is
  // reported as Unreadable rather than through its trust.
  auto wire = read_wire_index(index);
  if (!wire) return std::unexpected(FeedError::Unreadable);
  if (wire->schema != kSupportedSchema) return std::unexpected(FeedError::UnsupportedFormat);
  if (wire->created < 0 || wire->expires <= wire->created)
    return std::unexpected(FeedError::InvalidReleaseData);

  VerifiedIndex verified{
      .created = wire->created, .expires = wire->expires, .trust = dated_trust(trust, *wire, now)};
  std::set<std::string, std::less<>> seen_ids;
  for (WireProduct& product : wire->products) {
    // The insertion doubles as the duplicate test: a second product with the same id makes
    // `second` false and refuses the index.
    if (!is_valid_id(product.id) || !seen_ids.insert(product.id).second) {
      return std::unexpected(FeedError::InvalidReleaseData);
    }
    if (auto appended = append_product_entries(product, verified.entries); !appended) {
      return std::unexpected(appended.error());
    }
  }
  return verified;
}

// Numbers and digests are tested before addresses, so an entry wrong in both reports
// InvalidReleaseData. The platform manifest's digest and address are tested only when present.
std::expected<void, FeedError> check_channel_entry(const ChannelEntry& entry) {
  const auto upstream = parse_upstream_version(entry.upstream_version);
  if (!upstream || entry.revision < 1 || entry.revision > kMaxRevision) {
    return std::unexpected(FeedError::InvalidReleaseData);
  }
  const auto [x, y, z] = *upstream;
  // Upstream 1.36.12 at revision 3 must carry machine version 1.36.1203, as 12 * 100 + 3 = 1203.
  // Revisions stop at 99 so that they cannot run into the range of the next Z.
  if (entry.machine_version != fmt::format("{}.{}.{}", x, y, z * 100 + entry.revision) || entry.size == 0 ||
      !is_sha256_hex(entry.artifact_sha256) || (entry.sha256 && !is_sha256_hex(*entry.sha256))) {
    return std::unexpected(FeedError::InvalidReleaseData);
  }
  if (!is_relative_path(entry.url)) return std::unexpected(FeedError::InvalidAddress);
  for (const auto& [language, path] : entry.release_notes) {
    if (!is_relative_path(path)) return std::unexpected(FeedError::InvalidAddress);
  }
  if (entry.manifest_url) {
    if (auto manifest = validate_download_url(*entry.manifest_url); !manifest) {
      return std::unexpected(manifest.error());
    }
  }
  return {};
}

// The view points into the entry's own `url`, so the entry must outlive it. An address ending in
// "/" gives an empty name.
std::string_view entry_file_name(const ChannelEntry& entry) {
  const std::string_view url = entry.url;
  const std::size_t slash = url.rfind('/');
  return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

bool is_valid_id(std::string_view id) {
  return !id.empty() && id.size() <= kMaxIdBytes &&
         std::ranges::all_of(id, [](char c) { return is_ascii_lower(c) || is_ascii_digit(c) || c == '-'; });
}

bool is_future_dated(std::int64_t created, std::int64_t now) {
  // A plain sum could overflow for a `now` near the 64-bit limit, which is undefined for signed
  // numbers. Exactly 300 s ahead is still accepted, 301 s is not.
  return created > saturating_add(now, kAllowedClockSkewSeconds);
}

}  // namespace vakro::feed
