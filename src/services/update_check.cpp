// The update check: one at a time, on its own "vakro-check" thread, from the
// repositories through the channel index to every product's published
// state, then the release notes.
#include <algorithm>
#include <chrono>
#include <unordered_set>
#include <utility>

#include "base/log.h"
#include "channel/channel_offers.h"
#include "channel/channel_texts.h"
#include "channel/index_refresh.h"
#include "channel/release_manifests.h"
#include "channel/release_notes.h"
#include "channel/repository_refresh.h"
#include "install/rollback_history.h"
#include "platform/system_registry.h"
#include "services/launcher_services.h"

namespace vakro::backend {
namespace {

// Runs an update check from claim to finish. A caller claims the single check_running flag, a job
// carrying everything the thread needs is spawned, and the thread refreshes the repositories and
// the channel index, puts the catalogue in force, publishes each product and reconciles installed
// apps. Results travel through the shared backend state and posted events. An end by failure goes
// through fail_update_check, and the job's guard covers an end that nothing else reported, so a
// claimed flag is released again. Release notes are loaded after the check has been declared
// finished.
constexpr std::string_view kSettingsChangedText =
    "Repository settings changed during the check. Press Refresh to try again. / تغيّرت إعدادات المستودعات "
    "أثناء التحقق. اضغط «تحديث» لإعادة المحاولة.";
constexpr std::string_view kCatalogRejectedText =
    "The app list could not be updated. Restart Vakro Launcher, then press Refresh. / تعذّر تحديث قائمة "
    "التطبيقات. أعد تشغيل Vakro Launcher ثم اضغط «تحديث».";

// Uses the monotonic clock, so a change of the wall clock during a check does not distort the
// logged time. Fractions are dropped: 1999.9 ms is reported as 1999.
std::int64_t milliseconds_since(std::chrono::steady_clock::time_point start, const platform::Clock& clock) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonic() - start).count();
}

// The channel answered when at least one channel index was accepted; with
// none, the refusal of the first product that has one stands for all.
std::optional<std::string> channel_failure_after_refresh(const channel::ChannelState& state,
                                                         std::span<const feed::RepositoryProduct> products) {
  if (!state.channel_records().empty()) return std::nullopt;
  for (const feed::RepositoryProduct& product : products)
    if (std::optional<std::string> refusal = state.refusal_for(product.id)) return refusal;
  // No index was accepted and no product has a refusal to quote, so a general text is used. An
  // empty result would be read as a channel that answered.
  return std::string(channel::texts::kIndexUnavailable);
}

}  // namespace

// The brand source is asked at this moment, so the failure goes to the products of the catalogue
// then in force. Code that has already posted an ending must call set_done first, or the window
// gets a second one.
CheckStopGuard::~CheckStopGuard() {
  if (!done_ && shared_) fail_update_check(*shared_, brand_(), *clock_, kCheckStoppedText);
}

// Leaves last_check alone, so a failed check does not start a new waiting period for automatic
// checks. Stored offers are not touched either; only events are posted and the flag is released.
// The caller must hold the claim, because clearing the flag would otherwise let a second check run
// beside the current one.
void fail_update_check(BackendShared& shared, const catalog::Brand& brand, const platform::Clock& clock,
                       std::string_view text) {
  log::warn(kLogTarget, "Vakro update check failed: {}", text);
  for (const catalog::KnownProduct& product : brand.products)
    post_event(shared,
               events::ProductStatus{.status = ReleaseError{std::string(text)}, .product_id = product.id});
  post_event(shared, events::LauncherUpdateCleared{std::string(text)});
  // Finished first: a check started after the flag is cleared must not post
  // its start before this one's end.
  post_event(shared,
             events::CheckFinished{
                 .retry_at = std::nullopt, .finished_at = channel::unix_now(clock), .feed_outcome = 0});
  shared.check_running.store(false);
}

bool claim_update_check(Backend& backend, bool manual) {
  BackendShared& shared = *backend.shared();
  const std::int64_t now = backend.unix_now();
  // With the last check completed at 1000, an automatic check at 1239 is refused and one at 1240
  // is allowed. A manual check, or the first one ever completed, does not wait.
  const bool allowed = shared.last_check.read([&](const std::optional<std::int64_t>& last) {
    return manual || !last || now - *last >= kAutomaticCheckSpacing;
  });
  // The exchange runs only when the spacing allows a check, so a refused call does not set the
  // flag. Being atomic, it lets just one of several simultaneous callers see the old value false
  // and win.
  return allowed && !shared.check_running.exchange(true);
}

// Without the signed channel the release-feed check takes over and this method claims nothing.
// Otherwise the claim comes first, and from there each way out has to release it: the failure call
// here, or the job's guard.
void LauncherServices::start_update_check(Backend& backend, bool manual) {
  BackendShared& shared = *backend.shared();
  if (!backend.brand()().runtime_catalog) {
    start_feed_check(backend, manual);
    return;
  }
  if (!claim_update_check(backend, manual)) return;
  if (!backend.agents()) {
    fail_update_check(shared, backend.brand()(), backend.clock(), kNoSecureConnectionsText);
    return;
  }
  // The guard is built after the claim and before the thread is asked for, so the claim has an
  // owner whether or not the thread starts.
  CheckJob job{.dirs = backend.dirs(),
               .agents = *backend.agents(),
               .guard = CheckStopGuard(backend.shared(), backend.brand(), backend.clock()),
               .shared = backend.shared(),
               .manual = manual,
               .clock = &backend.clock(),
               .environment = backend.environment()};
  // The thread's lambda holds this shared pointer, which keeps the services alive until the check
  // ends. The cast is unchecked: the backend's services must really be a LauncherServices.
  auto self = std::static_pointer_cast<LauncherServices>(backend.services());
  const bool started = backend.workers().spawn(
      [self, job = std::move(job)]() mutable { self->run_update_check(std::move(job)); }, "vakro-check");
  // Logging is enough here. The lambda that did not run takes the job's guard with it, and the
  // guard posts the failure and clears the flag.
  if (!started)
    log::warn(kLogTarget, "Could not start the Vakro update check: {}", "no thread could be started");
}

// The order matters: repositories decide the products, the index decides their builds, and the
// catalogue must be in force before products are published. A channel failure does not end the
// check early; it is carried along and shown on each product. Only changed settings or a rejected
// catalogue stop it.
void LauncherServices::run_update_check(CheckJob job) {
  BackendShared& shared = *job.shared;
  const platform::Clock& clock = *job.clock;
  const auto t0 = clock.monotonic();
  log::info(kLogTarget, "Vakro update check started{}", job.manual ? " (asked for)" : "");
  post_event(shared, events::CheckStarted{});

  const store::Manifest records = shared.install_records.copy();
  std::unordered_set<std::string> installed_ids;
  // Starts from what was detected earlier, then lets a fresh look overrule it for each catalogue
  // product. Ids outside the current catalogue keep their earlier answer.
  shared.detected_installs.read([&](const ProductMap<DetectedInstall>& detected) {
    for (const auto& [id, install] : detected) installed_ids.insert(id);
  });
  for (const catalog::KnownProduct& product : options_.brand().products) {
    if (installed_version_of(product, records)) {
      installed_ids.insert(product.id);
    } else {
      installed_ids.erase(product.id);
    }
  }

  const channel::RepositoryContext repository_context{
      .registry = repositories_, .clock = clock, .environment = job.environment};
  channel::RepositorySnapshot refreshed =
      channel::refresh_repositories(job.agents, job.dirs.data, installed_ids, repository_context);
  // The settings can be edited while the network calls run. One more round is made with the new
  // settings; if they changed again, the result would describe repositories no longer configured,
  // so the check gives up.
  if (!repositories_.repositories_unchanged(refreshed.repositories)) {
    refreshed = channel::refresh_repositories(job.agents, job.dirs.data, installed_ids, repository_context);
    if (!repositories_.repositories_unchanged(refreshed.repositories)) {
      log::warn(kLogTarget, "Repository settings changed twice during the Vakro check; the report is stale");
      fail_update_check(shared, options_.brand(), clock, kSettingsChangedText);
      // The failure has been posted, so the guard must not post it again when the job goes.
      job.guard.set_done();
      return;
    }
  }

  const channel::ChannelContext context = channel_context();
  std::optional<std::string> channel_failure;
  // The index is fetched first, and the repositories' products are applied only to an index that
  // arrived. Either step can supply the failure text.
  auto made = channel::refresh_channel_index(job.agents, context);
  if (!made) {
    channel_failure = std::move(made.error());
  } else if (std::optional<std::string> refused =
                 channel::apply_repository_products(repositories_, refreshed, *made)) {
    channel_failure = std::move(refused);
  }

  // Checked only when both steps above succeeded: they can pass and still leave no accepted index.
  if (!channel_failure) channel_failure = channel_failure_after_refresh(channel_, refreshed.products);
  if (channel_failure) log::warn(kLogTarget, "Vakro download channel refresh failed: {}", *channel_failure);
  // The registry stand-in holds this machine's facts, its processor among
  // them: refused, no build can be chosen here, and every app says why
  // rather than that none is published for this platform.
  const std::optional<std::string> refusal = platform::registry_refusal(
      options_.registry != nullptr ? *options_.registry : platform::machine_registry());
  if (refusal)
    log::warn(kLogTarget, "Vakro update check: no build can be chosen for this machine: {}", *refusal);
  // The machine's refusal wins over a channel failure, because a working channel would not help
  // this machine choose a build.
  const std::optional<std::string>& failure = refusal ? refusal : channel_failure;
  log::info(kLogTarget, "Vakro update check: repositories and download index in {} ms",
            milliseconds_since(t0, clock));

  // The catalogue goes in force even when the channel failed.
  if (auto applied = catalog::apply_repository_catalog(refreshed.products, options_.read_icon_file);
      !applied) {
    log::warn(kLogTarget, "Repository catalog rejected: {}", applied.error());
    fail_update_check(shared, options_.brand(), clock, kCatalogRejectedText);
    job.guard.set_done();
    return;
  }
  // Read again after the catalogue was applied, so that apps it added are included. The launcher
  // is not among brand.products and is appended to the local copy, which lets the loops below
  // treat it like an app.
  const catalog::Brand& brand = options_.brand();
  std::vector<catalog::KnownProduct> products = brand.products;
  products.push_back(brand.launcher);

  // The event takes the refreshed lists by move, so whatever needs them has to run before this
  // point.
  post_event(shared,
             events::CatalogRefreshed{.repositories = std::move(refreshed.repositories),
                                      .products = std::move(refreshed.products),
                                      .added_product_ids = std::move(refreshed.new_product_ids),
                                      .allow_unsigned = channel::allow_unsigned(context.environment)});

  const install::RollbackFolders rollback_folders(job.dirs);
  for (const catalog::KnownProduct& product : brand.products) {
    std::optional<DetectedInstall> installed = installed_version_of(product, records);
    store_detected_install(shared, product.id, installed);
    // The detected install is stored before it is moved into the event; swapping the two would
    // store a moved-from value.
    post_event(shared, events::InstalledState{product.id, std::move(installed)});
    post_event(shared,
               events::RollbackAvailability{product.id, rollback_folders.rollback_available(product.id)});
  }

  // Must follow the loop above, because it reads the detected installs that loop has just stored.
  refresh_package_preferences(shared);
  // Old offers are dropped right before publishing, so a product that gets no build this time does
  // not keep the one from an earlier check. After a failure the map stays empty.
  shared.offers.lock()->clear();
  shared.launcher_offer.lock()->reset();

  channel::ProductIdSet handled;
  const auto publish = [&](const catalog::KnownProduct& product) {
    publish_product_update_state(shared, product, failure);
  };
  for (const catalog::KnownProduct& product : products) {
    // Products still waiting for a release manifest are put off until the fetch below. With a
    // failure nothing is fetched, so none is put off and each shows the failure at once.
    if (!failure && channel_.awaits_release_manifests(product.id)) continue;
    publish(product);
    handled.insert(product.id);
  }
  if (!failure) {
    const channel::ProductPublisher publisher{
        .catalogue = products, .published = handled, .publish = publish};
    if (auto fetched = channel::fetch_release_manifests(job.agents, channel_, publisher); !fetched)
      log::warn(kLogTarget, "Vakro release manifests: {}", fetched.error());
  }
  // Catches products not yet marked as handled, for example after a failed fetch. The insert
  // reports true only for a new id, so a product already in the set is not published twice.
  for (const catalog::KnownProduct& product : products)
    if (handled.insert(product.id).second) publish(product);

  // What an installer did while no launcher was there to record it is taken
  // in now that the builds on offer are known; a registry that cannot be
  // read says nothing of what is installed.
  if (!refusal) reconcile_installed_apps(shared, job.dirs);

  // Counts apps only; the launcher's offer is kept outside this map. The number of answers logged
  // below does include the launcher.
  const std::size_t releases = shared.offers.read([](const auto& offers) { return offers.size(); });
  *shared.last_check.lock() = channel::unix_now(clock);
  post_event(shared,
             events::CheckFinished{
                 .retry_at = std::nullopt, .finished_at = channel::unix_now(clock), .feed_outcome = 0});
  // From here a new check may start while this thread is still loading notes, which is why the
  // code below compares tags before it touches an offer.
  shared.check_running.store(false);
  log::info(kLogTarget, "Vakro update check finished in {} ms: {} apps answered, {} releases found{}",
            milliseconds_since(t0, clock), handled.size(), releases,
            channel_failure ? ", channel failed: " + *channel_failure : std::string());
  // The ending has been posted, so trouble with the release notes is not reported as a stopped
  // check.
  job.guard.set_done();

  if (failure) return;
  const auto t1 = clock.monotonic();
  auto notes = channel::load_release_notes(job.agents, channel_);
  if (!notes) {
    log::warn(kLogTarget, "Vakro release notes: {}", notes.error());
    return;
  }
  for (const catalog::KnownProduct& product : products) {
    if (std::ranges::find(*notes, product.id) == notes->end()) continue;
    // The channel is asked again now that the notes are loaded. A product that no longer resolves
    // to a release keeps what was published before.
    auto release = channel::refresh_channel_product(context, product);
    if (!release || !*release) continue;
    catalog::Release& fresh = **release;
    if (product.id == brand.launcher.id) {
      auto offer = shared.launcher_offer.lock();
      // Replaced only when the tag is the same: an offer that was reset or moved to another build
      // by a newer check is left alone. No event is posted for the launcher here.
      if (*offer && (*offer)->tag == fresh.tag) *offer = fresh;
      continue;
    }
    bool replaced = false;
    {
      auto offers = shared.offers.lock();
      if (const auto found = offers->find(product.id);
          found != offers->end() && found->second.tag == fresh.tag) {
        // Copied rather than moved, because the event after this block still needs the release.
        // The event is posted once the lock on the offers is released.
        found->second = fresh;
        replaced = true;
      }
    }
    if (replaced)
      post_event(shared, events::ProductStatus{.status = std::move(fresh), .product_id = product.id});
  }
  log::info(kLogTarget, "Vakro release notes for {} apps in {} ms", notes->size(),
            milliseconds_since(t1, clock));
}

// The workers return the ids whose record or history changed, and each is looked up afresh and
// announced. An id that the current catalogue does not list is skipped.
void LauncherServices::reconcile_installed_apps(BackendShared& shared, const store::UserDirs& dirs) {
  const catalog::Brand& brand = options_.brand();
  for (const std::string& id : workers_->reconcile_installed_apps(shared, dirs)) {
    const auto product = std::ranges::find(brand.products, id, &catalog::KnownProduct::id);
    if (product == brand.products.end()) continue;
    // Takes a new copy of the records, since the snapshot from the start of the check does not
    // hold what the reconciling just changed.
    std::optional<DetectedInstall> installed = installed_version_of(*product, shared.install_records.copy());
    store_detected_install(shared, id, installed);
    post_event(shared, events::InstalledState{id, std::move(installed)});
    post_event(shared, events::RollbackAvailability{id, install::rollback_available(id, dirs)});
  }
}

}  // namespace vakro::backend
