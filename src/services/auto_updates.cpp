// The update queue as the window's poll drives it (its runner is the
// backend's, product_jobs.h), and automatic updates: which installed apps
// have a newer build on offer, whom they may be installed for, and the
// consents the window shows.
#include <algorithm>
#include <utility>

#include "backend/product_jobs.h"
#include "base/log.h"
#include "channel/channel_offers.h"
#include "install/managed_registration.h"
#include "services/launcher_services.h"
#include "store/va_policy.h"

namespace vakro::backend {
namespace {

// Takes `current` out when it is `product` and counts it in its batch.
std::optional<BatchResult> finish_current(BackendShared& shared, std::string_view product,
                                          const ItemOutcome& outcome) {
  // The lock is held to the end of the function, so checking the current job, clearing it and
  // counting it in its batch happen as one step for other threads.
  auto jobs = shared.jobs.lock();
  // An empty result means this product was not the current job and nothing changed. Callers
  // therefore test twice: the outer value says a job was finished, the inner one whether its batch
  // has a notice to post.
  if (!jobs->current || jobs->current->product.id() != product) return std::nullopt;
  const QueuedJob job = *std::exchange(jobs->current, std::nullopt);
  return note_update_all_progress(*jobs, job, outcome);
}

}  // namespace

// Handles all the events first and starts the next job once at the end, so a slot freed or an
// update queued by these events can be used in the same poll.
void LauncherServices::drive_update_queue(Backend& backend, const std::vector<BackendEvent>& taken) {
  BackendShared& shared = *backend.shared();
  for (const BackendEvent& event : taken) {
    if (const auto* outcome = std::get_if<events::JobOutcome>(&event)) {
      // Only the job's own outcome frees its slot: another one about the
      // same app (an Open that failed) must not start the next job beside it.
      if (outcome->from_job) {
        std::optional<BatchResult> finished =
            finish_current(shared, outcome->product_id, {.failed = outcome->failed, .text = outcome->text});
        if (finished && *finished) post_event(shared, events::Notice{std::move(**finished)});
      }
      // Runs after the slot was freed, so the finished product no longer counts as the queue's
      // current job when registrations are ensured. Outcomes that do not come from a job refresh
      // the consents too.
      publish_auto_update_consents(backend);
    } else if (std::holds_alternative<events::RestartingForUpdate>(event)) {
      // When the launcher restarts to update itself, its own job is closed here as not failed. If
      // another product is current, the call changes nothing.
      std::optional<BatchResult> finished =
          finish_current(shared, backend.brand()().launcher.id, {.failed = false, .text = "restarting"});
      if (finished && *finished) post_event(shared, events::Notice{std::move(**finished)});
    } else if (std::holds_alternative<events::CheckFinished>(event)) {
      automatic_update_step(backend);
    }
  }
  // Called on every poll, even when no events were taken.
  start_next_queued_update(backend);
}

void LauncherServices::automatic_update_step(Backend& backend) {
  BackendShared& shared = *backend.shared();
  const catalog::Brand& brand = backend.brand()();
  // This call reads the job queue under its own lock, so it has to come before the lock taken
  // below. It also means the consents are published when automatic updates are off.
  publish_auto_update_consents(backend);
  std::vector<AutoUpdateCandidate> candidates = collect_auto_update_candidates(backend);
  std::vector<AutoUpdateCandidate> refused;
  std::vector<AutoUpdateCandidate> queued;
  {
    auto jobs = shared.jobs.lock();
    if (!jobs->auto_updates_on) return;
    for (AutoUpdateCandidate& candidate : candidates) {
      // The pending list was already filtered for newer versions, but the candidate's versions
      // come from separate snapshots, and an offer or install may have changed in between. This
      // check applies to the very versions that are recorded and logged.
      if (!catalog::version_is_newer(candidate.offered, candidate.installed)) {
        refused.push_back(std::move(candidate));
        continue;
      }
      if (is_update_queued(*jobs, candidate.product_id)) continue;
      std::optional<ProductRef> product = ProductRef::app(brand, candidate.product_id);
      if (!product) continue;
      // Each pair of product and offered version is queued automatically only once while it stays
      // in this set, so a failing update is not retried at every check; a different offered
      // version gets its own attempt. The insertion comes after the other tests, so a product that
      // is already queued does not use up its attempt.
      if (!jobs->attempted.emplace(candidate.product_id, candidate.offered.to_string()).second) continue;
      (void)enqueue_update(
          *jobs,
          {.product = std::move(*product), .automatic = true, .in_batch = false, .kind = JobKind::Install});
      queued.push_back(std::move(candidate));
    }
  }
  // Logging and posting wait until the lock is released, which is why the candidates were gathered
  // in two lists.
  for (const AutoUpdateCandidate& candidate : refused)
    log::warn(kPolicyLogTarget, "auto-update: {} refused: channel {} is not newer than installed {}",
              candidate.product_id, candidate.offered, candidate.installed);
  for (const AutoUpdateCandidate& candidate : queued) {
    const std::string installed = candidate.installed.to_string();
    const std::string offered = candidate.offered.to_string();
    log::info(kLogTarget, "auto-update: {} installed {} -> {} ({} -> {})", candidate.product_id, installed,
              offered, catalog::display_build_version(installed), catalog::display_build_version(offered));
    post_event(shared, events::JobProgress{candidate.product_id, progress::Waiting{}});
  }
}

// Answers only whether a newer, consented build is on offer. It does not look at the automatic
// update switch, the queue or earlier attempts, so true does not mean that an update will be
// started.
bool LauncherServices::automatic_update_due(Backend& backend, std::string_view product_id) {
  const std::vector<AutoUpdateCandidate> candidates = collect_auto_update_candidates(backend);
  return std::ranges::any_of(candidates, [&](const auto& c) { return c.product_id == product_id; });
}

std::vector<PendingUpdate> LauncherServices::list_pending_updates(Backend& backend, bool require_consent) {
  BackendShared& shared = *backend.shared();
  // Works on copies, so no lock is held during the comparison or while the consents are read. The
  // copies are taken one after another and may differ by a change made in between.
  const ProductMap<DetectedInstall> detected = shared.detected_installs.copy();
  const ProductMap<catalog::Release> offers = shared.offers.copy();
  const store::Manifest records = shared.install_records.copy();
  const channel::ChannelContext context = channel_context();
  std::optional<store::AutoUpdateConsents> consents;  // read for the first update that needs it
  std::vector<PendingUpdate> pending;
  for (const catalog::KnownProduct& product : backend.brand()().products) {
    const auto installed = detected.find(product.id);
    const auto offer = offers.find(product.id);
    if (installed == detected.end() || offer == offers.end()) continue;
    if (channel::channel_offer_for(context, product.id).not_offered) continue;
    const catalog::Release& release = offer->second;
    // An offer counts only with something to download and with both versions known; this also
    // guards the dereferences in the next line.
    if (release.assets.empty() || !release.version || !installed->second.version) continue;
    // An equal version is not pending, and neither is an older one, so a channel that steps back
    // offers no downgrade.
    if (!catalog::version_is_newer(*release.version, *installed->second.version)) continue;
    if (require_consent) {
      // Read at most once per call, and not at all when no product gets this far or consent is not
      // required.
      if (!consents) consents = store::AutoUpdateConsents::read(backend.dirs().data);
      if (!consents->allowed(product.id, records.contains(product.id))) continue;
    }
    pending.push_back({.product_id = product.id, .offered_version = catalog::version_text(release)});
  }
  // Makes the result independent of the order of products in the brand.
  std::ranges::sort(pending, [](const PendingUpdate& a, const PendingUpdate& b) {
    return std::tie(a.product_id, a.offered_version) < std::tie(b.product_id, b.offered_version);
  });
  return pending;
}

// Adds to each pending update the parsed versions, which the pending list carries only as text for
// the offer and not at all for the install.
std::vector<AutoUpdateCandidate> LauncherServices::collect_auto_update_candidates(Backend& backend) {
  BackendShared& shared = *backend.shared();
  const ProductMap<DetectedInstall> detected = shared.detected_installs.copy();
  const ProductMap<catalog::Release> offers = shared.offers.copy();
  std::vector<AutoUpdateCandidate> candidates;
  for (PendingUpdate& update : list_pending_updates(backend, true)) {
    const auto installed = detected.find(update.product_id);
    const auto offer = offers.find(update.product_id);
    // These snapshots were taken before the list made its own, so a product in the list may be
    // missing here or lack a version. It is then left out of this round.
    if (installed == detected.end() || offer == offers.end()) continue;
    if (!installed->second.version || !offer->second.version) continue;
    candidates.push_back({.product_id = std::move(update.product_id),
                          .installed = *installed->second.version,
                          .offered = *offer->second.version});
  }
  return candidates;
}

void LauncherServices::publish_auto_update_consents(Backend& backend) {
  BackendShared& shared = *backend.shared();
  const store::Manifest records = shared.install_records.copy();
  const ProductMap<DetectedInstall> detected = shared.detected_installs.copy();
  // A job between registering its new version and saving installed.json
  // would have its registration set back from the stale records: products
  // that run, or are the queue's current job, are ensured next time.
  ProductSet busy = shared.jobs.read([](const UpdateQueue& jobs) {
    return jobs.current ? ProductSet{jobs.current->product.id()} : ProductSet{};
  });
  shared.running_jobs.read([&](const auto& running) {
    for (const auto& [id, control] : running) busy.insert(id);
  });
  const install::ManagedContext managed{.registry = options_.registry, .clock = options_.clock};
  // The registrations ensured below leave the consents as they are.
  const store::AutoUpdateConsents consents = store::AutoUpdateConsents::read(backend.dirs().data);
  for (const catalog::KnownProduct& product : backend.brand()().products) {
    const auto record = records.find(product.id);
    // Only a product that has a saved record, was detected on this machine and is not busy gets
    // its registration ensured, using the version from the record.
    if (record != records.end() && detected.contains(product.id) && !busy.contains(product.id)) {
      // A failure is only logged: the loop goes on, and the product's consent is still posted
      // below.
      if (auto ensured = install::ensure_managed_registration(backend.dirs(), product.id,
                                                              record->second.version, managed);
          !ensured)
        log::warn(kLogTarget, "Could not migrate the managed-install marker for {}: {}", product.id,
                  ensured.error());
    }
    // Sent for each known product, installed or not. Whether a record exists is passed along
    // because the consent decision takes it into account.
    post_event(shared,
               events::AutoUpdateConsent{product.id, consents.allowed(product.id, record != records.end())});
  }
}

}  // namespace vakro::backend
