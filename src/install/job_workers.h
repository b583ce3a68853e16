#pragma once
// The product jobs' workers and the operation lock. Each worker takes
// "lifecycle.lock" in the data folder (on the signed road), brings the
// shared install records up to date from installed.json, runs its installer
// step, records the result, refreshes what the window shows of the app,
// removes the running mark and posts one JobOutcome; the lock goes last.
//
// Workers run on their job's thread; adoption, opening and revealing on the
// window's thread.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/product_jobs.h"
#include "install/install_entry.h"
#include "platform/file_lock.h"

namespace vakro::install {

// Holds back until no other product job runs, then sets `restarting`.
using SelfUpdateWait = std::function<std::expected<void, std::string>()>;

// The launcher's own update: downloads, verifies, stages and starts the
// update script (or stops before it on a dry run).
using LauncherSelfUpdate = std::function<std::expected<void, std::string>(
    const backend::LauncherInstallKind& kind, const catalog::Release& release,
    backend::PlatformBytes platform, const net::HttpAgents& agents, const store::UserDirs& dirs,
    const backend::JobControl& control, const ProgressSink& progress, const SelfUpdateWait& wait)>;

// The held lock; closing it releases the lock. Texts as the user sees them.
[[nodiscard]] std::expected<platform::FileLock, std::string> lock_lifecycle(
    const std::filesystem::path& data_folder);

// How long the launcher's own update waits for other product jobs.
inline constexpr std::chrono::seconds kOtherJobsWaitLimit{600};

// What the launcher's own update waits on and how its time passes.
struct OtherJobs {
  backend::BackendShared* shared = nullptr;
  const backend::JobControl* control = nullptr;  // none: never paused or cancelled
  std::string launcher_id;
  platform::WaitClock wait = platform::system_wait_clock();
  std::chrono::seconds limit = kOtherJobsWaitLimit;
  ProgressSink progress{};  // gets Waiting once, when it has to wait
  // A product's display name; none for an id the catalogue lacks.
  std::function<std::optional<std::string>(std::string_view id)> display_name{};
};

// Polls every 100 ms until no product but the launcher runs, then sets
// `restarting` under the running_jobs lock, so no product job starts
// between. "paused" or "cancelled" when the job is; after `limit`, the
// notice naming the products still installing. On the job's thread.
[[nodiscard]] std::expected<void, std::string> wait_for_other_jobs(const OtherJobs& jobs);

class InstallerJobWorkers final : public backend::JobWorkers {
 public:
  // `self_update` empty: this build cannot update the launcher itself.
  explicit InstallerJobWorkers(InstallerSetup setup, LauncherSelfUpdate self_update = {},
                               platform::WaitClock self_update_wait = platform::system_wait_clock(),
                               std::chrono::seconds self_update_wait_limit = kOtherJobsWaitLimit)
      : setup_(std::move(setup)),
        self_update_(std::move(self_update)),
        self_update_wait_(std::move(self_update_wait)),
        self_update_wait_limit_(self_update_wait_limit) {}

  void run_product_job(backend::ProductJob job) override;
  void run_rollback_job(backend::RollbackJob job) override;
  void run_self_update_job(backend::SelfUpdateJob job) override;
  std::optional<std::string> adopt_installed_app(backend::BackendShared& shared, const store::UserDirs& dirs,
                                                 const catalog::Brand& brand,
                                                 std::string_view product_id) override;
  std::optional<std::string> open_installed_app(const catalog::KnownProduct& product,
                                                const backend::DetectedInstall& installed,
                                                const store::UserDirs& dirs) override;
  std::optional<std::string> reveal_in_explorer(const std::filesystem::path& path) override;
  std::vector<std::string> reconcile_installed_apps(backend::BackendShared& shared,
                                                    const store::UserDirs& dirs) override;

  [[nodiscard]] const InstallerSetup& setup() const { return setup_; }

 private:
  InstallerSetup setup_;
  LauncherSelfUpdate self_update_;
  platform::WaitClock self_update_wait_;
  std::chrono::seconds self_update_wait_limit_;
};

}  // namespace vakro::install
