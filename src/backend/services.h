#pragma once
// The work of the backend that lives outside its core: the update check,
// offers and the automatic updates; child processes; the workers of the
// product jobs and adoption; the launcher's own update. The backend reaches
// all of it through this one interface, so each piece can be filled in on
// its own and tests can script it; the update queue and the spawning of
// its jobs are the backend's own (product_jobs.h). UnavailableServices
// stands in for the pieces this build does not have: the requests that
// need them are dropped with a debug line, and its other operations find
// nothing (no pending update, no installed copy, no kept download, no job
// workers).
//
// Threads: unless an operation says otherwise it is called on the window's
// thread. Implementations must not keep a reference to the Backend beyond
// the call.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend_shared.h"
#include "backend/launcher_install.h"
#include "backend/messages.h"
#include "catalog/brand.h"
#include "model/package_kind.h"
#include "model/platform_codes.h"
#include "net/http_agents.h"
#include "store/stored_records.h"
#include "store/user_dirs.h"

namespace vakro::backend {

class Backend;
class JobWorkers;  // product_jobs.h

// The machine as builds name it: its operating system, none on a platform
// where nothing can be installed, and its processor.
struct PlatformBytes {
  std::optional<model::PlatformOs> os = model::PlatformOs::Windows;
  model::PlatformArch arch = model::PlatformArch::X64;

  bool operator==(const PlatformBytes&) const = default;
};

// An installed app with a newer build on offer.
struct PendingUpdate {
  std::string product_id;
  std::string offered_version;  // as version_text shows it

  bool operator==(const PendingUpdate&) const = default;
};

// Where a product's offered build is kept when downloaded, and its size.
struct KeptDownload {
  std::filesystem::path path;
  std::uint64_t size = 0;

  bool operator==(const KeptDownload&) const = default;
};

struct ManualInstallResult {
  bool failed = false;
  std::string text;  // for the user, either way
};

// What the add-repository worker owns.
struct AddRepositoryJob {
  std::filesystem::path data_folder;
  std::string url;
  std::string public_key;
  std::optional<net::HttpAgents> agents;  // none without secure connections
  std::shared_ptr<BackendShared> shared;
};

// What the download-cache worker owns.
struct CacheActionJob {
  std::filesystem::path downloads_folder;
  std::shared_ptr<BackendShared> shared;
  std::uint8_t action = requests::kReportCache;
};

class BackendServices {
 public:
  virtual ~BackendServices() = default;

  // While the backend is built, on the thread that builds it, in this
  // order: how this launcher copy is installed (settling an update deferred
  // to this start); then, once the backend is whole, the cached release
  // feed and a launcher update that failed in an earlier run.
  [[nodiscard]] virtual std::optional<LauncherInstallState> load_launcher_install_state(
      const store::UserDirs& dirs) = 0;
  virtual void publish_cached_feed(Backend& backend) = 0;
  virtual void report_failed_self_update(Backend& backend) = 0;

  // After the window has taken `taken`, on the signed road: moves the update
  // queue on and runs the automatic-update step.
  virtual void drive_update_queue(Backend& backend, const std::vector<BackendEvent>& taken) = 0;

  // Update check, offers and automatic updates.
  [[nodiscard]] virtual std::vector<PendingUpdate> list_pending_updates(Backend& backend,
                                                                        bool require_consent) = 0;
  virtual void publish_auto_update_consents(Backend& backend) = 0;
  // Whether an automatic update of the product that waited in the queue is
  // still due when its turn comes: a newer build than the installed one is
  // still on offer, and its update still has consent.
  [[nodiscard]] virtual bool automatic_update_due(Backend& backend, std::string_view product_id) = 0;
  virtual void start_update_check(Backend& backend, bool manual) = 0;
  virtual void refresh_package_preferences(BackendShared& shared) = 0;
  [[nodiscard]] virtual std::optional<KeptDownload> download_target_of(
      const catalog::KnownProduct& product, BackendShared& shared, const store::UserDirs& dirs,
      PlatformBytes platform, std::span<const model::PackageKind> kinds) = 0;
  // Also on the profile worker: posts the product's PartialDownload and
  // DownloadReady.
  virtual void publish_download_state(const catalog::KnownProduct& product, BackendShared& shared,
                                      const store::UserDirs& dirs, PlatformBytes platform,
                                      std::span<const model::PackageKind> kinds) = 0;
  // On the profile worker: the product's installed copy, or none.
  [[nodiscard]] virtual std::optional<DetectedInstall> installed_version_of(
      const catalog::KnownProduct& product, const store::Manifest& records) = 0;

  // Worker bodies, each on a thread of its own; each posts one event.
  virtual void run_add_repository(AddRepositoryJob job) = 0;
  virtual void run_cache_action(CacheActionJob job) = 0;

  // The workers the product jobs run on; none when this build has none (the
  // job requests are then dropped). Asked once, while the backend is built.
  [[nodiscard]] virtual std::shared_ptr<JobWorkers> job_workers() = 0;
  // Takes an app installed outside the launcher under its care: an error
  // text, or none.
  [[nodiscard]] virtual std::optional<std::string> adopt_installed_app(Backend& backend,
                                                                       std::string_view product_id) = 0;

  // Child processes: an error text, or none.
  [[nodiscard]] virtual std::optional<std::string> open_installed_app(const catalog::KnownProduct& product,
                                                                      const DetectedInstall& installed,
                                                                      Backend& backend) = 0;
  [[nodiscard]] virtual std::optional<std::string> reveal_in_explorer(const std::filesystem::path& path) = 0;

  // The launcher's own update: opens the installer of a failed update. None
  // when this build cannot (the request is then dropped).
  [[nodiscard]] virtual std::optional<ManualInstallResult> open_launcher_installer(
      Backend& backend, const std::optional<std::string>& installer) = 0;
};

// Stands in for every piece this build lacks; the window's requests that
// need one are dropped with a debug line. Thread-safe.
class UnavailableServices : public BackendServices {
 public:
  std::optional<LauncherInstallState> load_launcher_install_state(const store::UserDirs& dirs) override;
  void publish_cached_feed(Backend& backend) override;
  void report_failed_self_update(Backend& backend) override;
  void drive_update_queue(Backend& backend, const std::vector<BackendEvent>& taken) override;
  std::vector<PendingUpdate> list_pending_updates(Backend& backend, bool require_consent) override;
  void publish_auto_update_consents(Backend& backend) override;
  bool automatic_update_due(Backend& backend, std::string_view product_id) override;
  void start_update_check(Backend& backend, bool manual) override;
  void refresh_package_preferences(BackendShared& shared) override;
  std::optional<KeptDownload> download_target_of(const catalog::KnownProduct& product, BackendShared& shared,
                                                 const store::UserDirs& dirs, PlatformBytes platform,
                                                 std::span<const model::PackageKind> kinds) override;
  void publish_download_state(const catalog::KnownProduct& product, BackendShared& shared,
                              const store::UserDirs& dirs, PlatformBytes platform,
                              std::span<const model::PackageKind> kinds) override;
  std::optional<DetectedInstall> installed_version_of(const catalog::KnownProduct& product,
                                                      const store::Manifest& records) override;
  void run_add_repository(AddRepositoryJob job) override;
  void run_cache_action(CacheActionJob job) override;
  std::shared_ptr<JobWorkers> job_workers() override;
  std::optional<std::string> adopt_installed_app(Backend& backend, std::string_view product_id) override;
  std::optional<std::string> open_installed_app(const catalog::KnownProduct& product,
                                                const DetectedInstall& installed, Backend& backend) override;
  std::optional<std::string> reveal_in_explorer(const std::filesystem::path& path) override;
  std::optional<ManualInstallResult> open_launcher_installer(
      Backend& backend, const std::optional<std::string>& installer) override;
};

}  // namespace vakro::backend
