#pragma once
// Signed repository documents: the products a repository offers, checked
// against the key its settings record pins and against every text, address
// and count rule. Pure, callable from any thread; no network or file work.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "feed/feed_error.h"
#include "feed/repository_product.h"
#include "feed/verified_index.h"
#include "model/localized.h"
#include "model/repository_config.h"

namespace vakro::feed {

inline constexpr std::size_t kMaxRepositoryDocumentBytes = 1'048'576;
inline constexpr std::size_t kMaxRepositoryProducts = 512;
inline constexpr std::uint32_t kRepositorySchema = 1;

struct RepositoryDocument {
  std::uint32_t schema = 0;
  std::string id{};
  model::Localized name{};
  std::string publisher{};
  std::int64_t created = 0;  // Unix seconds
  std::int64_t expires = 0;  // Unix seconds
  std::vector<RepositoryProduct> products{};

  bool operator==(const RepositoryDocument&) const = default;
};

struct VerifiedRepository {
  RepositoryDocument document{};
  IndexTrust trust = IndexTrust::Trusted;  // Trusted or UnsignedAllowed, nothing else
};

// Every key required; an object or an array of the seven values. No content
// rule is applied.
[[nodiscard]] json::Result<RepositoryDocument> read_repository_document(std::string_view text);

// At most `max_bytes` bytes, something besides Unicode white space, and no
// control character (below U+0020, or U+007F to U+009F) anywhere.
[[nodiscard]] bool is_valid_text(std::string_view text, std::size_t max_bytes);
[[nodiscard]] bool is_valid_localized(const model::Localized& text, std::size_t max_bytes);

// The document's own rules, in their fixed order; the first broken one
// decides: UnsupportedFormat, Expired, FutureDated, then
// InvalidReleaseData for dates, ids, texts, counts, icon size and digest,
// and InvalidAddress for icon, page and source addresses.
[[nodiscard]] std::expected<void, FeedError> check_repository_document(const RepositoryDocument& document,
                                                                       bool allow_unsigned, std::int64_t now);

// Reads `id`, `url`, `public_key` and `core` of `repository`. In order:
// the repository's own address (InvalidAddress) and key (InvalidReleaseData:
// the core repository must carry the built-in key, any other an Ed25519
// key); the body's size (TooLarge); the signature: none is NotSigned unless
// `allow_unsigned`, one over 16 KiB is TooLarge, one that does not verify
// is SignatureInvalid, whatever `allow_unsigned` says; only then the body is
// read (Unreadable) and checked; last, a configured id must be the
// document's (InvalidReleaseData). Every product's `repository_id` is the
// document's id.
[[nodiscard]] std::expected<VerifiedRepository, FeedError> parse_repository_document(
    std::string_view body, std::optional<std::string_view> signature,
    const model::RepositoryConfig& repository, bool allow_unsigned, std::int64_t now);

}  // namespace vakro::feed
