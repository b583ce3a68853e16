/*
 * Fetches, verifies and caches the configured repositories, then merges their products into one
 * snapshot for the registry. Control goes from refresh_repositories through refresh_each and
 * RefreshRun::refresh to obtain_document and fetch_signed_repository, the last of which also
 * serves the adding of a repository. Records are worked on side by side, and each yields a
 * RecordOutcome; merging waits for all of them and takes them in configured order. A repository
 * that cannot be had gets a status and does not end the refresh. apply_repository_products is a
 * separate step that adds the channel's products to such a snapshot.
 */
#include "channel/repository_refresh.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "base/bounded_parallel.h"
#include "base/unicode.h"
#include "catalog/builtin_catalog.h"
#include "catalog/catalog_lookup.h"
#include "channel/channel_texts.h"
#include "channel/repository_cache.h"
#include "channel/repository_icons.h"
#include "channel/repository_texts.h"
#include "feed/channel_address.h"
#include "feed/repository_merge.h"
#include "feed/signature.h"
#include "identity/maker.h"
#include "net/capped_fetch.h"
#include "platform/bounded_read.h"
#include "settings/repository_list.h"

namespace vakro::channel {

namespace {

using model::RepositoryConfig;
using model::RepositoryStatus;
using Body = std::expected<std::optional<std::vector<std::uint8_t>>, std::string>;

// Copies the bytes unchanged, UTF-8 or not; store_cache tests the text before storing it.
std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// A core record must carry exactly the built-in id and key, so a settings record that sets the
// flag with another key fails before any request is made. For other records it is enough that the
// key parses.
bool key_allowed(const RepositoryConfig& repository) {
  if (repository.core) {
    return repository.id == model::kCoreRepositoryId && repository.public_key == identity::kBuiltinKey;
  }
  return feed::parse_ed25519_key(repository.public_key);
}

// The record's address, or the override of the core document in unsigned mode.
std::string document_address(const RepositoryConfig& repository, bool allow_unsigned,
                             const RepositoryContext& context) {
  if (allow_unsigned && repository.core) {
    std::optional<std::string> value = context.environment("VEZUZORARI_REPOSITORY");
    // An unset or ill-formed value falls through to the record's own address. The caller checks
    // whichever address comes out.
    if (value && unicode::is_valid_utf8(*value)) return std::move(*value);
  }
  return repository.url;
}

// The signature's address is the document's plus a fixed suffix, so an overridden document address
// moves the signature with it.
Body fetch_repository_signature(const net::HttpAgents& agents, const std::string& url) {
  return net::fetch_body_capped(agents, url + std::string(feed::kSignatureSuffix),
                                kMaxRepositorySignatureBytes);
}

// The document on this thread, the signature beside it; both joined here.
std::pair<Body, Body> fetch_document_and_signature(const net::HttpAgents& agents, const std::string& url) {
  // Starts as an error because the worker may not start; without that, a signature nobody fetched
  // would read as a successful empty result.
  Body signature = std::unexpected(std::string(texts::kSignatureWorkerStopped));
  Body document;
  try {
    // The jthread is declared inside the try block so that its destructor joins before the return
    // reads `signature`. The two threads write different variables, so no lock is needed.
    std::jthread worker([&] {
      // An exception leaving a thread's function would end the process; the outer catch cannot see
      // it.
      try {
        signature = fetch_repository_signature(agents, url);
      } catch (...) {
        signature = std::unexpected(std::string(texts::kSignatureWorkerStopped));
      }
    });
    document = net::fetch_body_capped(agents, url, feed::kMaxRepositoryDocumentBytes);
  } catch (const std::system_error&) {
    // No thread could be started: the repository counts as unreachable.
    document = std::unexpected(std::string(texts::kSignatureWorkerStopped));
  }
  return {std::move(document), std::move(signature)};
}

// `fresh_cache` is set exactly when `cached` is false, and accept dereferences it on that ground.
struct Accepted {
  feed::VerifiedRepository verified{};
  bool cached = false;
  std::optional<Cached> fresh_cache{};  // what to store after a fresh fetch
};

// A fetched document, or the cached one when the repository is unreachable.
std::expected<Accepted, RepositoryStatus> obtain_document(const net::HttpAgents& agents,
                                                          const std::filesystem::path& data,
                                                          const RepositoryConfig& record, bool unsigned_ok,
                                                          const RepositoryContext& context) {
  auto fetched = fetch_signed_repository(agents, record, unsigned_ok, context);
  if (fetched) {
    return Accepted{
        .verified = std::move(fetched->verified),
        .fresh_cache = Cached{.body = std::move(fetched->body), .signature = std::move(fetched->signature)}};
  }
  // A repository that answered with a refused document does not fall back to the cache: its status
  // tells the user what is wrong, where an older copy would hide it. Only Unreachable goes on to
  // the cached copy.
  if (const auto* error = std::get_if<feed::FeedError>(&fetched.error()))
    return std::unexpected(status_for(*error));
  const auto file =
      platform::read_bounded(repository_cache_path(data, record), {.max_bytes = kMaxRepositoryCacheBytes});
  // No readable cache means the repository is simply offline; a file that is there but does not
  // decode is reported as Unsupported instead.
  if (!file) return std::unexpected(RepositoryStatus::Offline);
  const auto cached = decode_cached_repository(*file);
  if (!cached) return std::unexpected(RepositoryStatus::Unsupported);
  const std::optional<std::string_view> signature =
      cached->signature ? std::optional<std::string_view>(*cached->signature) : std::nullopt;
  // The cached copy goes through the same verification as a fetched one, with the present time. A
  // document that was valid when cached and has since expired is therefore refused here with
  // status Expired.
  auto verified =
      feed::parse_repository_document(cached->body, signature, record, unsigned_ok, unix_now(context.clock));
  if (!verified) return std::unexpected(status_for(verified.error()));
  return Accepted{.verified = std::move(*verified), .cached = true};
}

// Stores the verified texts; a document that is not UTF-8 is not cached.
// A cache file that holds them already is left as it is: writing it again,
// flushed, would cost each unchanged repository every check.
void store_cache(const std::filesystem::path& data, const RepositoryConfig& record, Cached cache) {
  if (!unicode::is_valid_utf8(cache.body)) return;
  // The body is kept without its signature, so a later offline refresh judges it as an unsigned
  // document. Adding a repository is stricter and refuses such a signature.
  if (cache.signature && !unicode::is_valid_utf8(*cache.signature)) cache.signature.reset();
  const std::filesystem::path path = repository_cache_path(data, record);
  const std::string encoded = encode_cached_repository(cache);
  // With refuse_link, a link at this path does not count as the stored copy, even if it leads to
  // equal bytes; the writer then decides what to do with it.
  const auto held =
      platform::read_bounded(path, {.max_bytes = kMaxRepositoryCacheBytes, .refuse_link = true});
  if (held && *held == encoded) return;
  // A failed write only costs the fallback of a later offline refresh.
  (void)write_repository_file(path, encoded);
}

// What refreshing one record gives; the refresh takes these in the
// configured order, whichever finished first.
struct RecordOutcome {
  RepositoryConfig record{};
  std::optional<feed::RepositoryProducts> products{};               // none: it contributes nothing
  std::optional<std::pair<std::int64_t, std::int64_t>> validity{};  // of the accepted document
  bool unsigned_accepted = false;
};

// What the workers share during one refresh. It holds references to the arguments of
// refresh_repositories and must not outlive that call; refresh is const, so the workers do not
// change it.
struct RefreshRun {
  const net::HttpAgents& agents;
  const std::filesystem::path& data;
  const RepositoryContext& context;
  bool unsigned_ok = false;
  std::vector<feed::RepositoryProduct> builtin{};

  // Touches nothing that another record's refresh reads or writes, so
  // records refresh side by side.
  RecordOutcome refresh(RepositoryConfig record) const {
    RecordOutcome outcome;
    // The merge later sets conflicts just on records that have some, so those of the previous
    // refresh would otherwise stay for good.
    record.conflicts.clear();
    if (!record.enabled) {
      record.status = RepositoryStatus::Disabled;
      outcome.record = std::move(record);
      return outcome;
    }
    auto accepted = obtain_document(agents, data, record, unsigned_ok, context);
    if (accepted) {
      feed::RepositoryDocument& document = accepted->verified.document;
      // A value here is an error text, so no value means success. Passing `cached` as the offline
      // flag keeps a cached document from starting downloads.
      if (!load_repository_icons(agents, data, document.products, accepted->cached).has_value()) {
        accept(record, std::move(*accepted), outcome);
        outcome.record = std::move(record);
        return outcome;
      }
      // Overwrites the accepted document with an error, so `document` must not be used from here
      // on. Missing icons count as Offline for a cached document and as Unsupported for a fresh
      // one.
      accepted =
          std::unexpected(accepted->cached ? RepositoryStatus::Offline : RepositoryStatus::Unsupported);
    }
    // Name and last refresh time stay as they were, so the record still shows when it last
    // succeeded.
    record.status = accepted.error();
    if (record.core) {
      // The built-in catalogue stands in for the core repository.
      record.product_count = builtin.size();
      outcome.products = feed::RepositoryProducts{.repository_id = record.id, .products = builtin};
    }
    outcome.record = std::move(record);
    return outcome;
  }

  // Reached only after the icons are in place. A fresh document whose icons failed is therefore
  // not cached, and the older cache file survives.
  void accept(RepositoryConfig& record, Accepted accepted, RecordOutcome& outcome) const {
    feed::RepositoryDocument& document = accepted.verified.document;
    outcome.validity = {document.created, document.expires};
    outcome.unsigned_accepted = accepted.verified.trust == feed::IndexTrust::UnsignedAllowed;
    record.name = document.name;
    record.product_count = document.products.size();
    if (accepted.cached) {
      // `last_refresh` is left alone: it tells when the repository last answered, not when its
      // cache was last read.
      record.status = RepositoryStatus::OfflineCached;
    } else {
      record.status = RepositoryStatus::Ok;
      record.last_refresh = unix_now(context.clock);
      store_cache(data, record, std::move(*accepted.fresh_cache));
    }
    // Moving the products comes last, since the count above is read from the same list.
    outcome.products =
        feed::RepositoryProducts{.repository_id = record.id, .products = std::move(document.products)};
  }
};

// Every record's outcome, `repository_refresh_workers()` records at a time.
// Each accepted document's validity window is recorded as soon as its
// record and all records before it are done. A record whose worker could
// not be started, or ended by a fault, is refreshed again on the calling
// thread, one after another.
std::vector<RecordOutcome> refresh_each(const RefreshRun& run, const std::vector<RepositoryConfig>& records) {
  std::vector<std::optional<RecordOutcome>> outcomes(records.size());
  // Index of the first record whose outcome is not yet in; validity windows before it are already
  // recorded.
  std::size_t recorded = 0;
  const auto record_done = [&] {
    // With three records finishing in the order 2, 0, 1, `recorded` stays 0, becomes 1, then runs
    // on to 3. Outcomes without a validity window are stepped over.
    for (; recorded < records.size() && outcomes[recorded]; ++recorded) {
      if (const auto& validity = outcomes[recorded]->validity)
        run.context.registry.record_validity(records[recorded].id, validity->first, validity->second);
    }
  };
  // Its failure only says that some record has no outcome.
  (void)run_bounded_parallel<RecordOutcome>(
      records.size(), [&](std::size_t index) { return run.refresh(records[index]); },
      [&](std::size_t index, RecordOutcome outcome) {
        // Neither `outcomes` nor `recorded` is locked, so this callback must not run on two
        // threads at once.
        outcomes[index] = std::move(outcome);
        record_done();
      },
      {}, repository_refresh_workers());
  // Records before `recorded` have outcomes; later ones may have them too and are not run again.
  // After the loop every slot is filled, which the dereference below relies on.
  for (std::size_t index = recorded; index < records.size(); ++index) {
    if (!outcomes[index]) outcomes[index] = run.refresh(records[index]);
    record_done();
  }
  std::vector<RecordOutcome> refreshed;
  refreshed.reserve(records.size());
  for (std::optional<RecordOutcome>& outcome : outcomes) refreshed.push_back(std::move(*outcome));
  return refreshed;
}

std::unordered_set<std::string> ids_of(const std::vector<feed::RepositoryProduct>& products) {
  std::unordered_set<std::string> ids;
  for (const feed::RepositoryProduct& product : products) ids.insert(product.id);
  return ids;
}

}  // namespace

std::size_t repository_refresh_workers() {
  // hardware_concurrency may return 0 when the number is unknown; the lower bound turns that into
  // one worker.
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxParallelRepositoryRefreshes);
}

// Coarser than the texts shown when a repository is added: a missing signature counts as an
// invalid one, and a future-dated document falls to the default, Unsupported, rather than Expired.
RepositoryStatus status_for(feed::FeedError error) {
  switch (error) {
    case feed::FeedError::NotSigned:
    case feed::FeedError::SignatureInvalid:
      return RepositoryStatus::SignatureInvalid;
    case feed::FeedError::Expired:
      return RepositoryStatus::Expired;
    case feed::FeedError::DownloadUnreadable:
      return RepositoryStatus::Offline;
    default:
      return RepositoryStatus::Unsupported;
  }
}

std::expected<FetchedRepository, RepositoryFetchError> fetch_signed_repository(
    const net::HttpAgents& agents, const RepositoryConfig& repository, bool allow_unsigned,
    const RepositoryContext& context) {
  // The record's own address is checked even when an override will replace it; the address really
  // used is checked again below.
  if (!feed::parse_secure_url(repository.url, allow_unsigned))
    return std::unexpected(feed::FeedError::InvalidAddress);
  if (!key_allowed(repository)) return std::unexpected(feed::FeedError::InvalidReleaseData);
  const std::string url = document_address(repository, allow_unsigned, context);
  if (!feed::parse_secure_url(url, allow_unsigned)) return std::unexpected(feed::FeedError::InvalidAddress);

  auto [document, signature] = fetch_document_and_signature(agents, url);
  // A failed signature request counts as unreachable even if the document came, because it leaves
  // open whether a signature exists. A request that succeeds without a body goes on, and the
  // parser decides about the unsigned document.
  if (!document || !*document || !signature) return std::unexpected(Unreachable{});
  FetchedRepository fetched{.body = as_text(**document)};
  if (*signature) fetched.signature = as_text(**signature);
  // A view into `fetched.signature`, so it has to be taken after that member is set.
  const std::optional<std::string_view> signature_text =
      fetched.signature ? std::optional<std::string_view>(*fetched.signature) : std::nullopt;
  auto verified = feed::parse_repository_document(fetched.body, signature_text, repository, allow_unsigned,
                                                  unix_now(context.clock));
  if (!verified) return std::unexpected(verified.error());
  fetched.verified = std::move(*verified);
  return fetched;
}

RepositorySnapshot refresh_repositories(const net::HttpAgents& agents, const std::filesystem::path& data,
                                        const std::unordered_set<std::string>& installed_ids,
                                        const RepositoryContext& context) {
  // Count and list come from one call and so belong together; the count goes back to
  // commit_refresh with the result.
  auto [noted, working] = context.registry.configured_with_count();
  settings::ensure_core_repository(working);

  RefreshRun run{.agents = agents,
                 .data = data,
                 .context = context,
                 .unsigned_ok = allow_unsigned(context.environment),
                 .builtin = catalog::builtin_catalog_products()};
  const std::optional<RepositorySnapshot> previous = context.registry.snapshot();
  // Refers into `previous` or `run`, without a copy, so both must live until the merge. Before any
  // snapshot exists the built-in products serve as the old list, and they are then not reported as
  // new.
  const std::vector<feed::RepositoryProduct>& previous_products = previous ? previous->products : run.builtin;
  const std::unordered_set<std::string> known = ids_of(previous_products);

  // Has to come before refresh_each, which records validity windows while it runs; clearing
  // afterwards would lose them.
  context.registry.clear_validity();
  std::vector<feed::RepositoryProducts> lists;
  bool unsigned_accepted = false;
  std::vector<RecordOutcome> refreshed = refresh_each(run, working);
  // Lists are gathered by configured position, so the merge input does not depend on which
  // repository answered first. A disabled record gives no list.
  for (std::size_t index = 0; index < working.size(); ++index) {
    RecordOutcome& outcome = refreshed[index];
    working[index] = std::move(outcome.record);
    unsigned_accepted |= outcome.unsigned_accepted;
    if (outcome.products) lists.push_back(std::move(*outcome.products));
  }

  feed::RepositoryMerge merged = feed::merge_repository_products(previous_products, lists, installed_ids);
  for (RepositoryConfig& record : working) {
    if (auto found = merged.conflicts.find(record.id); found != merged.conflicts.end()) {
      record.conflicts = std::move(found->second);
    }
  }
  // The new ids are worked out while `merged.products` is still filled; it is moved into the
  // result afterwards.
  RepositorySnapshot result{.repositories = std::move(working),
                            .new_product_ids = new_repository_product_ids(merged.products, known),
                            .unsigned_accepted = unsigned_accepted};
  result.products = std::move(merged.products);
  (void)context.registry.commit_refresh(noted, result);
  // Returned whatever commit_refresh answered; apply_repository_products compares the settings
  // again itself.
  return result;
}

// Keeps the order of `products`. With "a" known, the list "a", "b" and an unlisted "c" gives just
// "b".
std::vector<std::string> new_repository_product_ids(const std::vector<feed::RepositoryProduct>& products,
                                                    const std::unordered_set<std::string>& known) {
  std::vector<std::string> ids;
  for (const feed::RepositoryProduct& product : products) {
    if (!product.unlisted && !known.contains(product.id)) ids.push_back(product.id);
  }
  return ids;
}

std::optional<std::string> apply_repository_products(
    RepositoryRegistry& registry, RepositorySnapshot& result,
    const std::vector<feed::RepositoryProduct>& channel_products) {
  return registry.update_snapshot(result,
                                  [&](const std::vector<RepositoryConfig>& configured,
                                      RepositorySnapshot& target) -> std::optional<std::string> {
                                    // If the user changed the repositories in the meantime, the
                                    // snapshot describes another configuration. The test comes
                                    // before `target` is touched.
                                    if (!repository_settings_equal(configured, target.repositories))
                                      return std::string(texts::kRefreshAgain);
                                    for (const feed::RepositoryProduct& product : channel_products) {
                                      const auto same = std::ranges::find(target.products, product.id,
                                                                          &feed::RepositoryProduct::id);
                                      if (same != target.products.end()) {
                                        // An id already present keeps its entry, unless that entry
                                        // is unlisted and from the same repository. If "p" is
                                        // unlisted from "r", a "p" from "r" replaces it in place,
                                        // while a "p" from "s" is dropped.
                                        if (same->unlisted && same->repository_id == product.repository_id)
                                          *same = product;
                                        continue;
                                      }
                                      // Tested only before an append, since a replacement does not
                                      // make the list longer.
                                      if (target.products.size() >= feed::kMaxMergedProducts)
                                        return std::string(texts::kProductLimitReached);
                                      // New here means unknown to the catalogue lookup, not absent
                                      // from the previous snapshot as in
                                      // new_repository_product_ids.
                                      if (!catalog::catalog_product(product.id))
                                        target.new_product_ids.push_back(product.id);
                                      target.products.push_back(product);
                                    }
                                    return std::nullopt;
                                  });
}

}  // namespace vakro::channel
