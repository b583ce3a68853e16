/*
 * Turns the bytes of a repository document into a record whose origin and content have been
 * checked. parse_repository_document runs the stages: the settings record yields the key, the key
 * judges the raw body, and only then does the JSON reader see the text. Reading settles the shape
 * alone; check_repository_document judges the values afterwards, product by product, with one set
 * of seen ids shared across the products. The first failure ends the work with its code, so no
 * partly checked document is returned.
 */
#include "feed/repository_document.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <variant>

#include "base/ascii.h"
#include "base/json_decode.h"
#include "base/unicode.h"
#include "feed/channel_address.h"
#include "feed/digest.h"
#include "feed/icon_check.h"
#include "feed/signature.h"
#include "identity/maker.h"
#include "model/repository_config.h"

namespace vakro::feed {
namespace {

using json::Field;
using json::Presence;
using json::Value;

// Byte limits of the document's texts.
constexpr std::size_t kNameBytes = 128;
constexpr std::size_t kPublisherBytes = 256;
constexpr std::size_t kAppIdBytes = 256;
constexpr std::size_t kTaglineBytes = 1024;
constexpr std::size_t kStatusBytes = 64;

using Check = std::expected<void, FeedError>;

// Gives the checks one short way to return a code, since a plain FeedError does not convert to a
// failed Check.
Check fail(FeedError code) {
  return std::unexpected(code);
}

json::Result<RepositoryDocument> read_document_value(const Value& value) {
  RepositoryDocument out;
  // The row order is also the order of the values when the document is an array, so moving a row
  // changes what such a document means.
  const std::array<Field, 7> fields{{
      {"schema", Presence::Required, json::into(out.schema, json::read_u32)},
      {"id", Presence::Required, json::into(out.id, json::read_string)},
      {"name", Presence::Required, json::into(out.name, read_localized)},
      {"publisher", Presence::Required, json::into(out.publisher, json::read_string)},
      {"created", Presence::Required, json::into(out.created, json::read_i64)},
      {"expires", Presence::Required, json::into(out.expires, json::read_i64)},
      {"products", Presence::Required,
       [&](const Value& v) {
         return json::assign(out.products, json::read_list(v, read_repository_product));
       }},
  }};
  return json::read_record_into(value, {.name = "struct RepositoryDocument"}, fields, out);
}

// Works on code points, not bytes: in UTF-8 the Arabic letter U+0641 is the bytes D9 81, and a
// byte test would take 81 for a control character.
bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool is_app_id_character(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '.' || c == '-' || c == '_';
}

// The ending is tested on the whole address in lower case, so "/a.PNG" passes while "/a.png?v=2"
// is refused because it ends in the query. The address itself is parsed as given.
bool is_icon_address(std::string_view url, bool allow_unsigned) {
  const std::string lower = ascii_lowercase(url);
  return parse_secure_url(url, allow_unsigned) && (lower.ends_with(".png") || lower.ends_with(".svg"));
}

// Visitor over ProductSource that requires every address of the source to pass. Unsupported
// carries no address and therefore passes, so a product with an unknown source type does not fail
// the whole document. A new source type needs its own overload here before std::visit compiles.
struct SourceAddressesSecure {
  bool allow_unsigned;
  bool operator()(const VakroChannel& source) const { return parse_secure_url(source.index, allow_unsigned); }
  bool operator()(const KorvessaCatalog& source) const {
    return parse_secure_url(source.index, allow_unsigned) && parse_secure_url(source.catalog, allow_unsigned);
  }
  bool operator()(const Unsupported&) const { return true; }
};

// The ids and app ids of the products checked so far.
struct SeenIds {
  // The views point into the product strings of the document being checked, so that document must
  // outlive this struct and stay unchanged while it is used.
  std::unordered_set<std::string_view> ids;
  std::unordered_set<std::string_view> app_ids;
};

// Each insert doubles as the duplicate test: its second value is false when an earlier product
// already has the id. Ids compare byte for byte, so app ids "App" and "app" count as different. An
// empty display_name is accepted because that is how a missing key reads. The is_valid_text call
// on app_id is what refuses an empty one, since all_of is true for an empty text.
Check check_product_texts(const RepositoryProduct& product, SeenIds& seen) {
  if (!is_valid_id(product.id) || !seen.ids.insert(product.id).second ||
      !seen.app_ids.insert(product.app_id).second || !is_valid_text(product.name, kNameBytes) ||
      (!product.display_name.empty() && !is_valid_text(product.display_name, kNameBytes)) ||
      !is_valid_text(product.app_id, kAppIdBytes) ||
      !std::ranges::all_of(product.app_id, is_app_id_character) ||
      !is_valid_localized(product.category, kNameBytes) ||
      !is_valid_localized(product.tagline, kTaglineBytes) || !is_valid_text(product.status, kStatusBytes) ||
      !is_valid_text(product.stage, kStatusBytes) || product.icon.size < 1 ||
      product.icon.size > kMaxIconBytes || !is_sha256_hex(product.icon.sha256)) {
    return fail(FeedError::InvalidReleaseData);
  }
  return {};
}

// Both language pages must have an acceptable address; one cannot stand in for the other.
Check check_product_addresses(const RepositoryProduct& product, bool allow_unsigned) {
  if (!is_icon_address(product.icon.url, allow_unsigned) ||
      !parse_secure_url(product.page.en, allow_unsigned) ||
      !parse_secure_url(product.page.ar, allow_unsigned) ||
      !std::visit(SourceAddressesSecure{allow_unsigned}, product.source)) {
    return fail(FeedError::InvalidAddress);
  }
  return {};
}

// The key text the document must be signed with.
std::expected<std::string_view, FeedError> pinned_key(const model::RepositoryConfig& repository) {
  // The core flag alone proves nothing: the record must also carry the fixed id and exactly the
  // built-in key text, so a settings record cannot claim to be core with a key of its own. The
  // returned view refers to the record's key text, so the record must outlive it.
  if (repository.core) {
    if (repository.id != model::kCoreRepositoryId || repository.public_key != identity::kBuiltinKey) {
      return std::unexpected(FeedError::InvalidReleaseData);
    }
  } else if (!parse_ed25519_key(repository.public_key)) {
    return std::unexpected(FeedError::InvalidReleaseData);
  }
  return repository.public_key;
}

std::expected<IndexTrust, FeedError> signature_trust(std::string_view body,
                                                     std::optional<std::string_view> signature,
                                                     std::string_view key, bool allow_unsigned) {
  // Missing and empty differ here: an empty signature text is still a signature and goes on to
  // verification, even when unsigned documents are allowed.
  if (!signature) {
    if (allow_unsigned) return IndexTrust::UnsignedAllowed;
    return std::unexpected(FeedError::NotSigned);
  }
  if (signature->size() > kMaxSignatureBytes) return std::unexpected(FeedError::TooLarge);
  // The key id comes from the pinned key, never from the signature text, so the signature has no
  // say in which key it is held against.
  if (!verify_release_sig(body, *signature, key_id_of(key), key)) {
    return std::unexpected(FeedError::SignatureInvalid);
  }
  return IndexTrust::Trusted;
}

}  // namespace

json::Result<RepositoryDocument> read_repository_document(std::string_view text) {
  return json::read_document(text, read_document_value);
}

// The limit counts bytes, not characters: 128 bytes hold 64 two-byte Arabic letters. Empty text
// fails like text made of white space, because nothing remains after trimming.
bool is_valid_text(std::string_view text, std::size_t max_bytes) {
  if (text.size() > max_bytes || unicode::trim_white_space(text).empty()) return false;
  // The loop has no step of its own; it ends because next_code_point moves pos forward past what
  // it read.
  for (std::size_t pos = 0; pos < text.size();) {
    if (is_control(unicode::next_code_point(text, pos))) return false;
  }
  return true;
}

bool is_valid_localized(const model::Localized& text, std::size_t max_bytes) {
  return is_valid_text(text.en, max_bytes) && is_valid_text(text.ar, max_bytes);
}

std::expected<void, FeedError> check_repository_document(const RepositoryDocument& document,
                                                         bool allow_unsigned, std::int64_t now) {
  if (document.schema != kRepositorySchema) return fail(FeedError::UnsupportedFormat);
  // The expiry second itself is already too late: with expires at 1000, a now of 999 passes and
  // 1000 fails.
  if (now >= document.expires) return fail(FeedError::Expired);
  if (is_future_dated(document.created, now)) return fail(FeedError::FutureDated);
  // The product count is judged here, before the loop, so the loop never walks more than
  // kMaxRepositoryProducts. An empty product list is accepted.
  if (document.created < 0 || document.created >= document.expires || !is_valid_id(document.id) ||
      !is_valid_localized(document.name, kNameBytes) || !is_valid_text(document.publisher, kPublisherBytes) ||
      document.products.size() > kMaxRepositoryProducts) {
    return fail(FeedError::InvalidReleaseData);
  }
  // Lives across the whole loop, since ids must be unique in the document and not just within one
  // product.
  SeenIds seen;
  for (const RepositoryProduct& product : document.products) {
    // Texts come before addresses within one product, but products are finished one at a time: a
    // bad address in the first product is reported ahead of a bad text in the second.
    if (auto checked = check_product_texts(product, seen); !checked) return checked;
    if (auto checked = check_product_addresses(product, allow_unsigned); !checked) return checked;
  }
  return {};
}

std::expected<VerifiedRepository, FeedError> parse_repository_document(
    std::string_view body, std::optional<std::string_view> signature,
    const model::RepositoryConfig& repository, bool allow_unsigned, std::int64_t now) {
  if (!parse_secure_url(repository.url, allow_unsigned)) return std::unexpected(FeedError::InvalidAddress);
  const auto key = pinned_key(repository);
  if (!key) return std::unexpected(key.error());
  if (body.size() > kMaxRepositoryDocumentBytes) return std::unexpected(FeedError::TooLarge);
  // The signature covers the body exactly as received, so the check must run on these bytes and
  // not on text written again from the parsed record.
  const auto trust = signature_trust(body, signature, *key, allow_unsigned);
  if (!trust) return std::unexpected(trust.error());

  auto document = read_repository_document(body);
  if (!document) return std::unexpected(FeedError::Unreadable);
  if (auto checked = check_repository_document(*document, allow_unsigned, now); !checked) {
    return std::unexpected(checked.error());
  }
  // An empty configured id accepts whatever id the document states; otherwise the two must match
  // exactly, so a document signed with the right key but made for another repository is refused.
  if (!repository.id.empty() && repository.id != document->id) {
    return std::unexpected(FeedError::InvalidReleaseData);
  }
  // Set from the document because the configured id may be empty. This must precede the move
  // below, which takes the products along.
  for (RepositoryProduct& product : document->products) product.repository_id = document->id;
  return VerifiedRepository{.document = std::move(*document), .trust = *trust};
}

}  // namespace vakro::feed
