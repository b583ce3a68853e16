/*
 * Takes what one refresh needs while still on the calling thread, then hands it to a spawned
 * worker. The worker goes through the catalogue twice: detection first, with each result put in
 * the shared map and posted, then the download states. A flag in the shared state keeps a second
 * refresh from starting while one runs.
 */
#include "backend/profile_worker.h"

#include <chrono>
#include <utility>

#include "backend/on_exit.h"
#include "net/partial_download.h"
#include "probe/machine_probe.h"
#include "probe/profile.h"

namespace vakro::backend {
namespace {

constexpr std::chrono::seconds kNumberedPartialAge{2'592'000};  // 30 days
constexpr std::chrono::seconds kOtherDownloadAge{604'800};      // 7 days

}  // namespace

void start_profile_refresh(Backend& backend) {
  const std::shared_ptr<BackendShared>& shared = backend.shared();
  // The exchange tests and claims the flag in one step, so of two racing callers just one goes on.
  if (shared->profile_running.exchange(true)) return;
  // Made before the work is gathered, so an exception there clears the flag too.
  OnExit running([shared] { shared->profile_running.store(false); });
  ProfileWork work{
      .shared = shared,
      .dirs = backend.dirs(),
      .platform = backend.platform_flags(),
      .preferences = snapshot_install_preferences(*shared),
      .services = backend.services(),
      .brand = backend.brand(),
  };
  backend.workers().spawn(
      [running = std::move(running), work = std::move(work)] { run_profile_worker(work); });
}

void run_profile_worker(const ProfileWork& work) {
  BackendShared& shared = *work.shared;
  // Each step reads the record in force anew: a check may replace it meanwhile.
  if (!work.brand().runtime_catalog)
    net::remove_stale_downloads(work.dirs.cache / "downloads", kNumberedPartialAge, kOtherDownloadAge);

  if (work.brand().runtime_catalog)
    post_event(shared, events::MachineProfile{probe::profile_to_json(probe::machine_profile_snapshot())});

  // One copy for the whole pass: each product is judged against the same records.
  const store::Manifest records = shared.install_records.copy();
  for (const catalog::KnownProduct& product : work.brand().products) {
    std::optional<DetectedInstall> installed = work.services->installed_version_of(product, records);
    // Stored before the event goes out, so the map is current when the window handles it, and
    // before the move below takes the value.
    store_detected_install(shared, product.id, installed);
    post_event(shared, events::InstalledState{product.id, std::move(installed)});
  }

  for (const catalog::KnownProduct& product : work.brand().products)
    work.services->publish_download_state(product, shared, work.dirs, work.platform,
                                          work.preferences.preferred_kinds);
}

}  // namespace vakro::backend
