#pragma once
// The machine-profile worker: publishes the machine profile to the window,
// brings the map of installed copies up to date for every catalogue product
// and posts each product's installed and download state. At most one runs
// at a time, claimed through BackendShared::profile_running.
#include <memory>

#include "backend/backend.h"
#include "backend/backend_shared.h"
#include "backend/services.h"
#include "store/user_dirs.h"

namespace vakro::backend {

// What the worker owns.
struct ProfileWork {
  std::shared_ptr<BackendShared> shared;
  store::UserDirs dirs;
  PlatformBytes platform;
  InstallPreferences preferences;
  std::shared_ptr<BackendServices> services;
  BrandSource brand;
};

// Starts the worker unless one runs. The flag is cleared when the worker's
// thread is done with it, however it ends, and at once when no thread can be
// started. Window thread (and the constructor).
void start_profile_refresh(Backend& backend);

// The worker's body: with the signed-channel flag clear, removes stale
// downloads; with it set, posts MachineProfile; then InstalledState per
// catalogue product and the download state of each, in catalogue order.
void run_profile_worker(const ProfileWork& work);

}  // namespace vakro::backend
