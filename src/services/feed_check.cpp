// The release-feed check: the service's document when the back-off allows a
// call (else the kept copy), then each app on four threads, from the
// document or from the code host's release pages.
#include "services/feed_check.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "backend/loopback_url.h"
#include "base/log.h"
#include "base/saturating.h"
#include "base/unicode.h"
#include "catalog/feed_status.h"
#include "channel/channel_context.h"
#include "identity/maker.h"
#include "net/capped_fetch.h"
#include "platform/thread_start.h"
#include "store/feed_throttle.h"
#include "store/state_file.h"

namespace vakro::backend {

namespace {

// The body of the last readable answer, under the cache folder; run_feed_check replaces it once a
// new answer has parsed.
constexpr std::string_view kFeedFile = "feed.json";
constexpr std::string_view kMirrorDocument = "release_info.json";
constexpr std::string_view kNoSecureConnections = "secure connections aren't available";
// A wait of 10 s is slept through; one of 11 s ends the attempts.
constexpr std::int64_t kLongestSleep = 10;      // seconds; a longer wait skips the call
constexpr std::int64_t kFreshPageWindow = 300;  // until every app was resolved once
constexpr std::int64_t kSettledPageWindow = 3600;
// Read once the products have been resolved: after one or two failed checks in a row the kept
// document still counts, while from the third it needs a success within the last hour.
constexpr std::uint32_t kFailuresBeforeDistrust = 3;
constexpr std::size_t kLookupThreads = 4;

// HeldOff means that the back-off let no call out in this check, so it leaves the failure count as
// it was; Failed adds one to it.
enum class Fetch : std::uint8_t { Fetched, Failed, HeldOff };

// Whatever isn't a found release becomes Unlisted, NotInFeed too. Callers who want to ask the
// release pages instead must test for NotInFeed first.
ReleaseStatus status_of(const catalog::FeedUpdateStatus& status) {
  if (const auto* found = std::get_if<catalog::ReleaseFound>(&status)) return found->release;
  return Unlisted{};
}

// An empty value means the lookup worked and there is no release, which is not an error.
ReleaseStatus status_of(std::optional<catalog::Release> release) {
  if (!release) return Unlisted{};
  return *std::move(release);
}

// An Unlisted or error status writes nothing, so an offer stored earlier for the product stays in
// place.
void store_offer(BackendShared& shared, const std::string& product_id, const ReleaseStatus& status) {
  if (const auto* release = std::get_if<catalog::Release>(&status))
    shared.offers.lock()->insert_or_assign(product_id, *release);
}

void post_notices(BackendShared& shared, const catalog::ReleaseFeed& document) {
  post_event(shared, events::FeedNotices{.announcements = document.announcements, .alerts = document.alerts});
}

// One call's outcome, with the jitter that spreads the pauses.
void record_outcome(BackendShared& shared, const store::FeedOutcome& outcome, std::int64_t now) {
  // A success starts no pause that needs spreading, so its jitter is zero and no random number is
  // drawn.
  const double jitter =
      std::holds_alternative<store::FeedOutcome::Success>(outcome.kind) ? 0.0 : store::random_unit();
  store::record_feed_outcome(*shared.feed_throttle.lock(), outcome, now, jitter);
}

}  // namespace

// What the four lookup threads share.
struct FeedLookup {
  struct Plan {
    // When false, the document is still read for repository renames and its notices are still
    // posted; it just doesn't decide an app's status.
    bool use_feed = false;
    // Seconds during which a repository's last page lookup stands in for a new one, unless the
    // check is manual.
    std::int64_t page_window = kFreshPageWindow;
  };
  // The document the apps are judged by, and how to use it.
  struct Obtained {
    std::optional<catalog::ReleaseFeed> document;
    Plan plan;
    bool document_only = false;  // a mirror below a folder answers for every app
  };

  // This and the next two refer to objects in run_feed_check's frame, so the lookup threads must
  // be joined before that function goes on to its end.
  FeedCheckJob& job;
  const Obtained& obtained;
  const catalog::Brand& brand;
  std::int64_t now = 0;
  std::mutex mutex{};  // guards the two lists
  std::vector<const catalog::KnownProduct*> work{};
  std::vector<std::uint8_t> outcome_codes{};
};

std::string builtin_release_info_address() {
  return fmt::format("https://{}{}", identity::kReleaseInfoHost, kReleaseInfoPath);
}

// A value that fails the test is passed over without a log line. Plain http to another machine is
// one such case: it gives the built-in address, not an error.
std::string release_info_address(const std::optional<std::string>& configured) {
  if (configured && unicode::is_valid_utf8(*configured) &&
      (configured->starts_with("https://") || is_loopback_http_url(*configured)))
    return *configured;
  return builtin_release_info_address();
}

// An error gives 3, and so does a release that came from somewhere other than a fetch. The check
// reports the highest code, so a single 3 outweighs the zeros of the other apps.
std::uint8_t lookup_outcome_code(const channel::LookupOutcome& outcome) {
  return outcome && outcome->origin == channel::LookupOrigin::Fetched ? 0 : 3;
}

// Shows what is already known without starting a check: the kept document answers first, and the
// release source's cache fills in for products it doesn't list.
void LauncherServices::publish_cached_feed(Backend& backend) {
  const catalog::Brand& brand = backend.brand()();
  if (brand.runtime_catalog) return;
  BackendShared& shared = *backend.shared();
  const bool prereleases = snapshot_install_preferences(shared).prereleases;
  // With prereleases on, the kept document is left aside and the products are answered from the
  // page cache, which is asked with the same preference.
  const std::optional<catalog::ReleaseFeed> document =
      prereleases ? std::nullopt : store::load_cached_feed(backend.dirs().cache);
  const std::int64_t now = backend.unix_now();
  const std::shared_ptr<channel::ReleaseSource>& source = backend.release_source();

  for (const catalog::KnownProduct& product : brand.products) {
    std::optional<ReleaseStatus> status;
    std::uint8_t feed_state = 1;
    std::string repository = product.repo;
    if (document) {
      const catalog::FeedUpdateStatus answered = catalog::app_update_status(*document, product, now);
      // Only NotInFeed passes the question on. Another answer without a release is final and is
      // shown as Unlisted with feed state 0.
      if (!std::holds_alternative<catalog::NotInFeed>(answered)) {
        status = status_of(answered);
        feed_state = 0;
      } else {
        // The document may know a newer place for the repository, and the cache is asked under
        // that name.
        repository = catalog::follow_repo_renames(*document, product);
      }
    }
    if (!status) {
      if (!source) continue;
      // Two layers: the outer one is empty when nothing is cached, and the product is skipped
      // without an event; the inner one is empty when the cached answer was that no release
      // exists.
      std::optional<std::optional<catalog::Release>> cached = source->cached_release(repository, prereleases);
      if (!cached) continue;
      status = status_of(std::move(*cached));
    }
    // This must come before the event, which moves the status away; it also means the offer is in
    // place when the event is handled.
    store_offer(shared, product.id, *status);
    post_event(shared, events::ProductStatus{
                           .status = std::move(*status), .product_id = product.id, .feed_state = feed_state});
  }
  if (document) post_notices(shared, *document);
}

void LauncherServices::start_feed_check(Backend& backend, bool manual) {
  BackendShared& shared = *backend.shared();
  // Without a source or agents no lookup can be made, so the products get an error and the
  // function returns before it claims the check, leaving no claim to undo.
  if (!backend.release_source() || !backend.agents()) {
    for (const catalog::KnownProduct& product : backend.brand()().products)
      post_event(shared, events::ProductStatus{.status = ReleaseError{std::string(kNoSecureConnections)},
                                               .product_id = product.id,
                                               .feed_state = 1});
    return;
  }
  // When the claim is refused, nothing is posted and no thread starts.
  if (!claim_update_check(backend, manual)) return;
  // The guard is made straight after the claim and travels inside the job. run_feed_check calls
  // set_done on it at its normal end; on another way out, such as a failed thread start, it is
  // destroyed without that call.
  FeedCheckJob job{.dirs = backend.dirs(),
                   .agents = *backend.agents(),
                   .guard = CheckStopGuard(backend.shared(), backend.brand(), backend.clock()),
                   .shared = backend.shared(),
                   .source = backend.release_source(),
                   .prereleases = snapshot_install_preferences(shared).prereleases,
                   .manual = manual,
                   .platform = backend.platform_flags(),
                   .mirror_base = std::nullopt};
  // The thread holds a share of the services, because run_feed_check uses their options for as
  // long as it runs.
  auto self = std::static_pointer_cast<LauncherServices>(backend.services());
  const bool started = backend.workers().spawn(
      [self, job = std::move(job)]() mutable { self->run_feed_check(std::move(job)); });
  if (!started)
    log::warn(kLogTarget, "Could not start the {} update check: {}", backend.brand()().brand_word,
              "no thread could be started");
}

// Runs on the check's own thread in fixed stages: obtain a document and a plan, post the notices,
// let the lookup threads work through the apps, then save, sum up and report the end.
void LauncherServices::run_feed_check(FeedCheckJob job) {
  BackendShared& shared = *job.shared;
  const platform::Clock& clock = *options_.clock;
  const catalog::Brand& brand = options_.brand();
  const auto unix_now = [&] { return channel::unix_now(clock); };
  post_event(shared, events::CheckStarted{});

  FeedLookup::Obtained obtained;
  if (job.mirror_base) {
    const std::optional<std::string> configured = options_.environment(kFeedUrlVariable);
    const std::string address = configured && is_loopback_http_url(*configured)
                                    ? *configured
                                    : *job.mirror_base + std::string(kMirrorDocument);
    // The mirror path bypasses the back-off, the failure count and the kept copy. If no document
    // comes of it, the apps go to their release pages despite use_feed.
    obtained.plan = {.use_feed = true, .page_window = kSettledPageWindow};
    if (auto answer = net::fetch_json_with_retry_after(job.agents, address); !answer) {
      log::warn(kLogTarget, "local mirror unavailable: {}", answer.error().message);
      log::warn(kLogTarget, "Is the local mirror server running?");
    } else if (std::optional<catalog::ReleaseFeed> document = catalog::parse_release_feed(*answer)) {
      // With a base that ends in a slash, an app missing from the document is Unlisted; otherwise
      // it is looked up on its release page.
      const bool below_folder = job.mirror_base->ends_with('/');
      if (below_folder) document->mirror_base = *job.mirror_base;
      obtained.document = std::move(document);
      obtained.document_only = below_folder;
    } else {
      log::warn(kLogTarget, "the local mirror's feed at {} is unreadable", address);
    }
  } else if (job.prereleases) {
    // Neither the service nor the kept copy is read here, so there are no notices and no renames
    // to follow in this check.
    obtained.plan = {.use_feed = false, .page_window = kFreshPageWindow};
  } else {
    const std::optional<catalog::ReleaseFeed> cached = store::load_cached_feed(job.dirs.cache);
    const std::string address = release_info_address(options_.environment(kFeedUrlVariable));
    const bool resolved = shared.all_products_resolved.load();
    // With nothing kept and the products not yet resolved, one try is made and the release pages
    // take over sooner; otherwise there are up to three tries.
    const int attempts = resolved || cached ? 3 : 1;
    const auto sleep = options_.sleep ? options_.sleep : platform::system_wait_clock().sleep;

    // Stays Failed through unreadable answers, network errors and a rate limit, so a check counts
    // as one failure however many tries it made.
    Fetch result = Fetch::Failed;
    bool called = false;
    std::optional<catalog::ReleaseFeed> fetched;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
      // The lock is released at the end of this statement, so the sleep below doesn't block others
      // who need the throttle.
      const std::int64_t wait = store::feed_call_allowed(*shared.feed_throttle.lock(), unix_now());
      if (wait > kLongestSleep) {
        // After an earlier try, a long wait ends the loop with the result still Failed. If the
        // first try failed and the next wait is 45 s, this check adds one failure.
        if (!called) {
          log::info(kLogTarget, "holding off the {} API for {} s", brand.brand_word, wait);
          result = Fetch::HeldOff;
        }
        break;
      }
      if (wait > 0) sleep(std::chrono::seconds(wait));
      {
        // The permission is asked again and the call recorded under one lock, so two callers can't
        // both take the same slot after their sleeps.
        auto throttle = shared.feed_throttle.lock();
        const std::int64_t now = unix_now();
        if (store::feed_call_allowed(*throttle, now) != 0) {
          if (!called) result = Fetch::HeldOff;
          break;
        }
        store::record_feed_call(*throttle, now);
      }
      called = true;
      auto answer = net::fetch_json_with_retry_after(job.agents, address);
      if (answer) {
        if (std::optional<catalog::ReleaseFeed> document = catalog::parse_release_feed(*answer)) {
          // The file is written only after the answer has parsed, so an unreadable answer can't
          // replace a good copy. A failed write is logged and the parsed document is used anyway.
          if (auto written = store::write_file_atomic(job.dirs.cache / kFeedFile, *answer); !written)
            log::warn(kLogTarget, "couldn't save the release feed: {}", written.error());
          record_outcome(shared, {store::FeedOutcome::Success{}}, unix_now());
          fetched = std::move(document);
          result = Fetch::Fetched;
          break;
        }
        log::warn(kLogTarget, "the release feed answered with something unreadable (try {})", attempt);
        record_outcome(shared, {store::FeedOutcome::Failure{}}, unix_now());
      } else if (answer.error().rate_limited) {
        log::warn(kLogTarget, "the {} API asked us to slow down (HTTP 429); holding off", brand.brand_word);
        record_outcome(shared, {store::FeedOutcome::RateLimited{answer.error().retry_after}}, unix_now());
        // A rate limit ends the tries at once, even when some are left.
        break;
      } else {
        log::info(kLogTarget, "release feed unavailable (try {}): {}", attempt, answer.error().message);
        record_outcome(shared, {store::FeedOutcome::Failure{answer.error().retry_after}}, unix_now());
      }
    }

    std::uint32_t failures = 0;
    {
      // The lock on last_feed_success is taken while this one is held; code that needs both must
      // keep that order to avoid a deadlock.
      auto count = shared.feed_failures.lock();
      if (result == Fetch::Fetched) {
        *count = 0;
        *shared.last_feed_success.lock() = unix_now();
      } else if (result == Fetch::Failed) {
        *count = saturating_add(*count, std::uint32_t{1});
      }
      failures = *count;
    }
    const std::optional<std::int64_t> last_success = shared.last_feed_success.copy();

    // A held-off check is as good as a fetch when no failure has been counted since the last
    // success and there is a kept copy to use.
    const bool good = result == Fetch::Fetched || (result == Fetch::HeldOff && failures == 0 && cached);
    // While products are unresolved, use_feed comes down to good: a failed first check gives false
    // and the 300 s window. Once they are resolved, this branch is reached only with good, which
    // gives true and 3600 s.
    if (!resolved || good) {
      obtained.plan = {.use_feed = resolved || good,
                       .page_window = resolved ? kSettledPageWindow : kFreshPageWindow};
    } else {
      // With three failures, a success 3000 s ago still keeps the document in use; at 3600 s it no
      // longer does, and the apps go to the release pages.
      const bool trusted = failures < kFailuresBeforeDistrust ||
                           (last_success && saturating_sub(unix_now(), *last_success) < kSettledPageWindow);
      obtained.plan = {.use_feed = trusted, .page_window = kSettledPageWindow};
    }
    obtained.document = fetched ? std::move(fetched) : cached;
  }

  if (obtained.document) post_notices(shared, *obtained.document);

  // One time for the whole run, so the apps are judged against the same moment however long the
  // lookups take.
  FeedLookup lookup{.job = job, .obtained = obtained, .brand = brand, .now = unix_now()};
  lookup.work.push_back(&brand.launcher);
  // Work is taken from the back. Products A, B, C give the list launcher, C, B, A, so they are
  // handed out in catalogue order and the launcher comes last.
  for (auto row = brand.products.rbegin(); row != brand.products.rend(); ++row) lookup.work.push_back(&*row);
  {
    const auto take_work = [this, &lookup](std::stop_token) {
      for (;;) {
        const catalog::KnownProduct* product = nullptr;
        {
          // The lock covers just the taking of one item, so the lookups run side by side. Nothing
          // is added once the threads run, so an empty list means the work is done.
          const std::scoped_lock lock(lookup.mutex);
          if (lookup.work.empty()) return;
          product = lookup.work.back();
          lookup.work.pop_back();
        }
        feed_product_worker(lookup, *product);
      }
    };
    // A fault on one lookup thread ends that thread only; the others take
    // the rest of the work.
    std::vector<std::jthread> threads;
    // The vector's end joins the threads, which is why this block closes before the code below
    // reads outcome_codes without the mutex.
    for (std::size_t n = 0; n < kLookupThreads; ++n) {
      threads.push_back(platform::start_thread(
          {.name = "vakro-feed", .log_target = std::string(kLogTarget), .body = take_work}));
    }
  }

  job.source->save_release_cache();
  // The resolved set is shared and grows from check to check, so products resolved in different
  // runs add up. The launcher isn't part of the test.
  const bool all_resolved = shared.resolved_products.read([&](const ProductSet& resolved) {
    return std::ranges::all_of(
        brand.products, [&](const catalog::KnownProduct& product) { return resolved.contains(product.id); });
  });
  if (all_resolved) shared.all_products_resolved.store(true);

  // Read afresh, since the user may have changed the preferred kinds while the lookups ran.
  const std::vector<model::PackageKind> kinds = snapshot_install_preferences(shared).preferred_kinds;
  for (const catalog::KnownProduct& product : brand.products)
    publish_download_state(product, shared, job.dirs, job.platform, kinds);

  std::uint8_t feed_outcome = 0;
  for (const std::uint8_t code : lookup.outcome_codes) feed_outcome = std::max(feed_outcome, code);

  const std::int64_t finished_at = unix_now();
  *shared.last_check.lock() = finished_at;
  const std::optional<std::int64_t> limit = job.source->release_limit_until();
  // A limit is passed on only when a lookup went badly; if the codes are all 0, it is left out of
  // the event.
  const bool limited = feed_outcome >= 2 && limit;
  // Finished before the flag clears: a check started in between must not
  // hand its start over before this one's end.
  post_event(shared, events::CheckFinished{.retry_at = limited ? limit : std::nullopt,
                                           .finished_at = finished_at,
                                           .feed_outcome = feed_outcome});
  shared.check_running.store(false);
  job.guard.set_done();
}

// Settles one app: the document first, then the release page or its cache. The launcher's result
// then goes to its own offer, a product's to the shared offers and a status event.
void LauncherServices::feed_product_worker(FeedLookup& lookup, const catalog::KnownProduct& product) {
  const FeedCheckJob& job = lookup.job;
  BackendShared& shared = *job.shared;
  const std::optional<catalog::ReleaseFeed>& document = lookup.obtained.document;
  const FeedLookup::Plan& plan = lookup.obtained.plan;
  const std::int64_t now = lookup.now;

  std::optional<ReleaseStatus> status;
  std::uint8_t feed_state = 1;
  // Stays empty when the answer came from the cache or there was no repository, so such an app has
  // no part in the reported outcome.
  std::optional<std::uint8_t> code;
  if (plan.use_feed && document) {
    const catalog::FeedUpdateStatus answered = catalog::app_update_status(*document, product, now);
    if (!std::holds_alternative<catalog::NotInFeed>(answered) || lookup.obtained.document_only) {
      status = status_of(answered);
      feed_state = 0;
      code = 0;
    }
  }
  if (!status) {
    const std::string repository = document ? catalog::follow_repo_renames(*document, product) : product.repo;
    // A manual check is never fresh and so asks the page again. In a 3600 s window a lookup 3599 s
    // old is fresh and one 3600 s old is not.
    const bool fresh = !job.manual && shared.page_lookup_times.read([&](const auto& times) {
      const auto found = times.find(repository);
      return found != times.end() && saturating_sub(now, found->second) < plan.page_window;
    });
    if (repository.empty()) {
      // Without a repository there is no release page to ask.
      status = Unlisted{};
    } else if (fresh) {
      // If the cache has nothing, status stays empty and the app ends without an event.
      if (auto cached = job.source->cached_release(repository, job.prereleases))
        status = status_of(std::move(*cached));
    } else {
      // Noted before the request and whatever its result, so a failed lookup also starts the
      // window and later automatic checks use the cache until it ends.
      shared.page_lookup_times.lock()->insert_or_assign(repository, now);
      channel::LookupOutcome answer = job.source->fetch_latest_release(repository, job.prereleases);
      // The code must be taken before the next statement moves the release or the error out of the
      // answer.
      code = lookup_outcome_code(answer);
      status = answer ? status_of(std::move(answer->release))
                      : ReleaseStatus(ReleaseError{std::move(answer.error())});
    }
  }
  if (code) {
    const std::scoped_lock lock(lookup.mutex);
    lookup.outcome_codes.push_back(*code);
  }

  if (product.id == lookup.brand.launcher.id) {
    const auto* release = status ? std::get_if<catalog::Release>(&*status) : nullptr;
    // A release without a version can't be compared with the running one, so it is not offered.
    if (!release || !release->version) return;
    const std::optional<catalog::SemanticVersion> running = current_launcher_version();
    if (!running || !catalog::version_is_newer(*release->version, *running)) return;
    // A release that already has a self-update marker is not offered again by the check.
    if (self_update_marked(job.dirs.data, *release)) return;
    *shared.launcher_offer.lock() = *release;
    post_event(shared, events::LauncherUpdateState{.status = *status});
    return;
  }

  // No event is sent without an answer, so what was last shown for the product stands.
  if (!status) return;
  store_offer(shared, product.id, *status);
  // Unlisted counts as resolved because the question was answered; an error doesn't, and keeps
  // all_products_resolved from being set until a later check succeeds.
  if (!std::holds_alternative<ReleaseError>(*status)) shared.resolved_products.lock()->insert(product.id);
  post_event(shared, events::ProductStatus{
                         .status = std::move(*status), .product_id = product.id, .feed_state = feed_state});
}

}  // namespace vakro::backend
