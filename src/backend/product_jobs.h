#pragma once
// Product jobs: a request for a proven product routed through the update
// queue, the queue's runner, the three spawners that mark a product running
// and start its worker, the guard that answers for a worker that never ran
// or stopped by an exception, and the reporters through which a job's
// stages reach the window. A click's job goes from the dispatcher through
// the queue to its worker without leaving this library; only an automatic
// update asks the services, as its turn comes, whether it is still due.
//
// The workers themselves install, remove and roll back apps; they belong to
// the installer, above this library, and are reached through JobWorkers.
//
// Threads: start_product_job, the runner and the spawners run on the
// window's thread; the reporters and the guard on the job's worker thread
// (the guard also on the window's thread when no worker could be started).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "backend/backend_shared.h"
#include "backend/launcher_install.h"
#include "backend/messages.h"
#include "backend/product_ref.h"
#include "backend/services.h"
#include "catalog/brand.h"
#include "catalog/release.h"
#include "net/http_agents.h"
#include "platform/clock.h"
#include "store/user_dirs.h"

namespace vakro::backend {

// What an install, update or removal worker owns.
struct ProductJob {
  store::UserDirs dirs;
  InstallPreferences preferences;
  std::optional<net::HttpAgents> agents;  // none without secure connections
  std::shared_ptr<BackendShared> shared;
  catalog::KnownProduct product;
  std::shared_ptr<JobControl> control;
  PlatformBytes platform;
  bool uninstall = false;
  // The catalogue record in force, read anew at each step that depends on
  // it, and the services that probe installed copies and downloads.
  BrandSource brand;
  std::shared_ptr<BackendServices> services;
};

struct RollbackJob {
  store::UserDirs dirs;
  std::shared_ptr<BackendShared> shared;
  catalog::KnownProduct product;
  std::shared_ptr<JobControl> control;
  BrandSource brand;
  std::shared_ptr<BackendServices> services;
};

struct SelfUpdateJob {
  catalog::Release release;  // the launcher's offered release
  store::UserDirs dirs;
  std::optional<net::HttpAgents> agents;
  LauncherInstallKind install_kind;
  std::shared_ptr<BackendShared> shared;
  std::shared_ptr<JobControl> control;
  PlatformBytes platform;
  BrandSource brand;
};

// The installer's side of the jobs. Each run_* runs on the job's own thread,
// posts the job's events and its one JobOutcome (marked as the job's), and
// removes the product's running mark before that outcome. The other
// operations run on the window's thread.
class JobWorkers {
 public:
  virtual ~JobWorkers() = default;
  virtual void run_product_job(ProductJob job) = 0;
  virtual void run_rollback_job(RollbackJob job) = 0;
  virtual void run_self_update_job(SelfUpdateJob job) = 0;
  // None on success, else the text for the user.
  [[nodiscard]] virtual std::optional<std::string> adopt_installed_app(BackendShared& shared,
                                                                       const store::UserDirs& dirs,
                                                                       const catalog::Brand& brand,
                                                                       std::string_view product_id) = 0;
  [[nodiscard]] virtual std::optional<std::string> open_installed_app(const catalog::KnownProduct& product,
                                                                      const DetectedInstall& installed,
                                                                      const store::UserDirs& dirs) = 0;
  [[nodiscard]] virtual std::optional<std::string> reveal_in_explorer(const std::filesystem::path& path) = 0;
  // On the update check's thread: brings installed.json and the rollback
  // histories into line with what Windows Installer says is installed
  // (a launcher stopped while an installer ran leaves them behind), unless
  // an app operation holds the operation lock. The ids of the apps whose
  // record or history changed.
  [[nodiscard]] virtual std::vector<std::string> reconcile_installed_apps(BackendShared& shared,
                                                                          const store::UserDirs& dirs) {
    (void)shared;
    (void)dirs;
    return {};
  }
};

// Posts {failed, text, product id} as the job's own outcome.
void post_job_outcome(BackendShared& shared, std::string_view product_id, bool failed, std::string text);

// Removes the product's running mark when it is `control`'s.
void clear_running_mark(BackendShared& shared, std::string_view product_id, const JobControl* control);

// Answers for a job whose worker never ran or ended by an exception: unless
// dismissed, its end removes the job's running mark and posts a failed
// JobOutcome marked as the job's, so the update queue moves on.
class JobStopGuard {
 public:
  JobStopGuard(std::shared_ptr<BackendShared> shared, std::string product_id,
               std::shared_ptr<JobControl> control, std::string text);
  JobStopGuard(JobStopGuard&& other) noexcept;
  JobStopGuard& operator=(JobStopGuard&&) = delete;
  JobStopGuard(const JobStopGuard&) = delete;
  JobStopGuard& operator=(const JobStopGuard&) = delete;
  ~JobStopGuard();

  void set_text(std::string text) { text_ = std::move(text); }
  void dismiss() { armed_ = false; }

 private:
  std::shared_ptr<BackendShared> shared_;
  std::string product_id_;
  std::shared_ptr<JobControl> control_;
  std::string text_;
  bool armed_ = true;
};

// Posts every stage at once as the product's JobProgress.
class JobProgressReporter {
 public:
  JobProgressReporter(std::shared_ptr<BackendShared> shared, std::string product_id)
      : shared_(std::move(shared)), product_id_(std::move(product_id)) {}
  void operator()(const InstallProgress& progress) const;

 private:
  std::shared_ptr<BackendShared> shared_;
  std::string product_id_;
};

// Posts every stage but Downloading at once; of the Downloading reports the
// first (nothing received) and the last (all received) always, the others
// only 50 ms after the last post. The first report always passes. One job's
// thread at a time.
class ThrottledJobProgress {
 public:
  static constexpr std::chrono::milliseconds kSpacing{50};

  ThrottledJobProgress(std::shared_ptr<BackendShared> shared, std::string product_id,
                       const platform::Clock& clock = platform::system_clock());
  void operator()(const InstallProgress& progress);

 private:
  std::shared_ptr<BackendShared> shared_;
  std::string product_id_;
  const platform::Clock* clock_;
  std::chrono::steady_clock::time_point last_posted_;
};

// The road of a request for `product`, proven where the request entered
// the backend: on the signed road it is queued and the queue runner is
// called; otherwise the spawner runs at once. Without job workers
// (Backend::job_workers) nothing happens but a debug line.
void start_product_job(Backend& backend, const ProductRef& product, JobKind kind);

// The queue runner: on the signed road, unless the launcher restarts or a
// queued job is current, the first waiting job becomes current and its
// spawner runs. An automatic update that lost its consent while it waited
// ends as "cancelled", one no longer due as "paused".
void start_next_queued_update(Backend& backend);

// The spawners, for a backend with job workers. A product is taken again
// from the record in force when
// that record changed since the product was proven; one the record no
// longer has is refused.
void spawn_install_job(Backend& backend, const ProductRef& product, bool uninstall);
void spawn_rollback_job(Backend& backend, const ProductRef& product);
void spawn_self_update_job(Backend& backend);

}  // namespace vakro::backend
