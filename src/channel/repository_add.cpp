/*
 * Puts one candidate through a chain of checks that stops at the first failure: address and key
 * syntax, fetch and signature, trust, identity, icons, text encoding. Until the end the candidate
 * carries just its address and key, which are all the cache path needs. Id, name, count and status
 * are copied from the verified document once the cache write has succeeded, so a caller is not
 * handed a half-filled record. Feed errors are turned into texts on the way out.
 */
#include "channel/repository_add.h"

#include <algorithm>
#include <utility>

#include "base/bilingual.h"
#include "base/unicode.h"
#include "channel/channel_texts.h"
#include "channel/repository_cache.h"
#include "channel/repository_icons.h"
#include "channel/repository_texts.h"
#include "feed/channel_address.h"
#include "feed/feed_error.h"
#include "feed/signature.h"
#include "settings/repository_list.h"

namespace vakro::channel {

namespace {

using model::RepositoryConfig;

std::unexpected<std::string> refused(std::string_view text) {
  return std::unexpected(std::string(text));
}

// A refused document in the repository's own words: the channel's texts
// for these speak of the download index and of installing being disabled.
std::string refusal_text(feed::FeedError error) {
  switch (error) {
    case feed::FeedError::NotSigned:
      return std::string(texts::kSignedRepositoryRequired);
    case feed::FeedError::SignatureInvalid: {
      constexpr auto status = model::RepositoryStatus::SignatureInvalid;
      return bilingual(feed::repository_status_label(status, "en"),
                       feed::repository_status_label(status, "ar"));
    }
    // A document dated ahead of the clock is refused in the same words as one past its end.
    case feed::FeedError::Expired:
    case feed::FeedError::FutureDated:
      return std::string(texts::kRepositoryExpired);
    default:
      return bilingual_message(error);
  }
}

// A match on either field is enough: a known id at a new address is refused, and so is a known
// address under another key. The comparison is by exact text.
bool already_configured(const RepositoryRegistry& registry, std::string_view id, std::string_view address) {
  const std::vector<RepositoryConfig> configured = registry.configured_repositories();
  return std::ranges::any_of(
      configured, [&](const RepositoryConfig& record) { return record.id == id || record.url == address; });
}

}  // namespace

std::expected<RepositoryConfig, std::string> add_repository(const net::HttpAgents& agents,
                                                            const std::filesystem::path& data,
                                                            std::string_view address, std::string_view key,
                                                            const RepositoryContext& context) {
  const bool unsigned_ok = allow_unsigned(context.environment);
  RepositoryConfig candidate{};
  candidate.url = address;
  candidate.public_key = key;

  if (!feed::parse_secure_url(address, unsigned_ok))
    return refused(bilingual_message(feed::FeedError::InvalidAddress));
  if (!feed::parse_ed25519_key(key)) return refused(bilingual_message(feed::FeedError::InvalidReleaseData));

  auto fetched = fetch_signed_repository(agents, candidate, unsigned_ok, context);
  if (!fetched) {
    // A FeedError means the address, key or document was refused; the other alternative,
    // Unreachable, has no detail to show.
    if (const auto* error = std::get_if<feed::FeedError>(&fetched.error()))
      return refused(refusal_text(*error));
    return refused(texts::kRepositoryUnavailable);
  }
  feed::RepositoryDocument& document = fetched->verified.document;
  // In unsigned mode the fetch can succeed with trust UnsignedAllowed. That is enough to refresh a
  // record but not to add one.
  if (fetched->verified.trust != feed::IndexTrust::Trusted) return refused(texts::kSignedRepositoryRequired);
  // Tested before the general duplicate check, so a document claiming the core id gets its own
  // text.
  if (document.id == model::kCoreRepositoryId) return refused(texts::kCoreAlreadyConfigured);
  if (already_configured(context.registry, document.id, address)) return refused(texts::kAlreadyConfigured);

  // Icons saved here stay on disk if a later step refuses; a second attempt finds them by digest.
  if (auto failed = load_repository_icons(agents, data, document.products, false)) return refused(*failed);
  // The cache is JSON, whose encoder requires UTF-8, so both texts are tested before encoding.
  if (!unicode::is_valid_utf8(fetched->body)) return refused(texts::kInvalidRepositoryText);
  if (fetched->signature && !unicode::is_valid_utf8(*fetched->signature))
    return refused(texts::kInvalidSignatureText);
  const std::string cache = encode_cached_repository(
      {.body = std::move(fetched->body), .signature = std::move(fetched->signature)});
  // The candidate has no id yet, but the path depends on address and key alone, so a later refresh
  // of the returned record finds this file.
  if (auto written = write_repository_file(repository_cache_path(data, candidate), cache); !written) {
    return refused(written.error());
  }

  candidate.id = document.id;
  candidate.name = document.name;
  candidate.product_count = document.products.size();
  candidate.last_refresh = unix_now(context.clock);
  candidate.status = model::RepositoryStatus::Ok;
  return candidate;
}

}  // namespace vakro::channel
