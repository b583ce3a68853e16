#pragma once
// The backend's services as this launcher has them: the update check and
// each product's offer, the automatic updates that feed the backend's
// update queue, the start-up report and small workers, and the installer's
// workers on which the backend runs the product jobs.
//
// It lives above the installer (it uses discovery, rollback history and
// managed registrations), so it has a library of its own.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "backend/backend_shared.h"
#include "backend/product_jobs.h"
#include "backend/services.h"
#include "backend/update_failure_report.h"
#include "catalog/brand.h"
#include "catalog/release.h"
#include "catalog/runtime_catalog.h"
#include "catalog/va_version.h"
#include "channel/channel_context.h"
#include "channel/channel_state.h"
#include "channel/repository_registry.h"
#include "identity/maker.h"
#include "install/child_process.h"
#include "instance/install_state.h"
#include "instance/self_update_job.h"
#include "model/package_kind.h"
#include "net/http_agents.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/registry.h"
#include "store/stored_records.h"
#include "store/user_dirs.h"

namespace vakro::backend {

inline constexpr std::int64_t kAutomaticCheckSpacing = 240;  // seconds after the last completed check
inline constexpr std::string_view kPolicyLogTarget = "brusvorn_launcher_native::va_policy";
inline constexpr std::string_view kCheckStoppedText =
    "The update check stopped unexpectedly. Press Refresh to try again. / توقّف التحقق من التحديثات على "
    "نحو غير متوقع. اضغط «تحديث» لإعادة المحاولة.";
inline constexpr std::string_view kNoSecureConnectionsText =
    "Secure connections are unavailable on this computer, so updates cannot be checked. / الاتصالات "
    "الآمنة غير متاحة على هذا الجهاز، لذا يتعذّر التحقق من التحديثات.";

// The installer file the offered build has for this machine.
struct OfferedAsset {
  std::string name;
  std::string url;
  std::optional<std::string> sha256;
  std::uint64_t size = 0;
  model::PackageKind kind = model::PackageKind::Msi;

  bool operator==(const OfferedAsset&) const = default;
};

struct AutoUpdateCandidate {
  std::string product_id;
  catalog::SemanticVersion installed;
  catalog::SemanticVersion offered;

  bool operator==(const AutoUpdateCandidate&) const = default;
};

// Ends a check that stopped before its finish: posts the failure events
// with the unexpected-stop text when it goes while not done. It goes with
// the check's job, so it also fires when the thread never started.
class CheckStopGuard {
 public:
  CheckStopGuard(std::shared_ptr<BackendShared> shared, BrandSource brand, const platform::Clock& clock)
      : shared_(std::move(shared)), brand_(std::move(brand)), clock_(&clock) {}
  CheckStopGuard(CheckStopGuard&& other) noexcept
      : shared_(std::move(other.shared_)),
        brand_(std::move(other.brand_)),
        clock_(other.clock_),
        done_(other.done_) {
    other.done_ = true;
  }
  CheckStopGuard(const CheckStopGuard&) = delete;
  CheckStopGuard& operator=(const CheckStopGuard&) = delete;
  CheckStopGuard& operator=(CheckStopGuard&&) = delete;
  ~CheckStopGuard();

  void set_done() { done_ = true; }

 private:
  std::shared_ptr<BackendShared> shared_;
  BrandSource brand_;
  const platform::Clock* clock_;
  bool done_ = false;
};

// What the check's thread owns.
struct CheckJob {
  store::UserDirs dirs;
  net::HttpAgents agents;
  CheckStopGuard guard;
  std::shared_ptr<BackendShared> shared;
  bool manual = false;
  const platform::Clock* clock = nullptr;
  platform::EnvironmentLookup environment;
};

struct FeedCheckJob;  // feed_check.h
struct FeedLookup;

// What "self-update.txt" says: the tag of the launcher update last started
// and when.
// The 240 s rule for automatic checks, then the one running check: true
// when this call may start a check (check_running is then set).
[[nodiscard]] bool claim_update_check(Backend& backend, bool manual);

// Posts an Error status with `text` for every catalogue app, the launcher's
// cleared offer with it and CheckFinished; then a new check may start.
void fail_update_check(BackendShared& shared, const catalog::Brand& brand, const platform::Clock& clock,
                       std::string_view text);

struct LauncherServicesOptions {
  // The same record source, clock, environment and registry the backend has.
  BrandSource brand = catalog::current_brand;
  const platform::Clock* clock = &platform::system_clock();
  platform::EnvironmentLookup environment{};  // empty: the process's, through the Windows view
  platform::Registry* registry = nullptr;     // empty: this user's registry stand-in
  // The channel's neighbours; none: the process's own.
  channel::RepositoryRegistry* repositories = nullptr;
  const channel::RepositoryView* repository_view = nullptr;  // none: `repositories`
  channel::ChannelState* channel = nullptr;
  std::string_view builtin_key = identity::kBuiltinKey;
  channel::ProfileAtPath probe_at{};         // empty: the machine probe at that path
  catalog::IconFileReader read_icon_file{};  // empty: platform::read_icon_file
  // For "explorer" and the launcher's update helper; none: the process's
  // environment and workers.
  std::optional<install::ChildContext> children{};
  // How long opening the downloads folder waits for the file manager's
  // verdict; one still running then counts as started.
  std::chrono::nanoseconds folder_opener_wait = std::chrono::seconds(3);
  // Where this launcher copy's install state is read from.
  instance::InstallStateSources install_state{};
  // The product jobs' workers; none: the installer's, over this services'
  // channel context, with the launcher's own update over the same.
  std::shared_ptr<JobWorkers> workers{};
  // The vault app's road; none: the installer's, with the built-in key.
  std::function<std::unique_ptr<channel::VaultRoad>(const channel::RepositoryView&)> make_vault{};
  // The release-feed check's pauses before a call; empty: a real sleep.
  std::function<void(std::chrono::milliseconds)> sleep{};
};

class LauncherServices : public UnavailableServices {
 public:
  explicit LauncherServices(LauncherServicesOptions options = {});

  std::optional<LauncherInstallState> load_launcher_install_state(const store::UserDirs& dirs) override;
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
  void publish_cached_feed(Backend& backend) override;
  std::optional<DetectedInstall> installed_version_of(const catalog::KnownProduct& product,
                                                      const store::Manifest& records) override;
  void run_add_repository(AddRepositoryJob job) override;
  void run_cache_action(CacheActionJob job) override;
  std::optional<ManualInstallResult> open_launcher_installer(
      Backend& backend, const std::optional<std::string>& installer) override;
  std::shared_ptr<JobWorkers> job_workers() override { return workers_; }
  std::optional<std::string> adopt_installed_app(Backend& backend, std::string_view product_id) override;
  std::optional<std::string> open_installed_app(const catalog::KnownProduct& product,
                                                const DetectedInstall& installed, Backend& backend) override;
  std::optional<std::string> reveal_in_explorer(const std::filesystem::path& path) override;

  // One product judged against the channel: its offer stored, the window
  // told; with a `failure` (the channel's, or a machine that cannot be
  // judged) the product shows it instead.
  void publish_product_update_state(BackendShared& shared, const catalog::KnownProduct& product,
                                    const std::optional<std::string>& failure);
  [[nodiscard]] std::optional<OfferedAsset> resolve_offered_asset(
      const catalog::KnownProduct& product, const catalog::Release& release, PlatformBytes platform,
      std::span<const model::PackageKind> kinds, const std::optional<DetectedInstall>& installed,
      const std::optional<store::Record>& record);
  [[nodiscard]] std::vector<AutoUpdateCandidate> collect_auto_update_candidates(Backend& backend);
  // The check's thread body.
  void run_update_check(CheckJob job);
  // On the check's thread, once the builds on offer are known: installed.json
  // and the rollback histories brought into line with what Windows Installer
  // says is installed (JobWorkers::reconcile_installed_apps), and the window
  // told of each app whose record or history changed.
  void reconcile_installed_apps(BackendShared& shared, const store::UserDirs& dirs);
  // The check's thread body without the signed-channel flag.
  void run_feed_check(FeedCheckJob job);

  [[nodiscard]] channel::ChannelContext channel_context() const;
  [[nodiscard]] channel::RepositoryRegistry& repositories() const { return repositories_; }

 protected:
  // Seams tests script.
  [[nodiscard]] virtual std::optional<LauncherInstallState> find_launcher_install(
      const store::UserDirs& dirs);
  [[nodiscard]] virtual std::optional<DetectedInstall> detect_vault_install(
      const catalog::KnownProduct& product);
  [[nodiscard]] virtual std::optional<catalog::SemanticVersion> current_launcher_version();
  [[nodiscard]] virtual std::optional<UpdateFailureReport> take_self_update_failure(Backend& backend);
  // "self-update.txt" names the offered tag and is less than a day old.
  [[nodiscard]] virtual bool self_update_marked(const std::filesystem::path& data_folder,
                                                const catalog::Release& offered);

 private:
  void automatic_update_step(Backend& backend);
  void start_feed_check(Backend& backend, bool manual);
  void feed_product_worker(FeedLookup& lookup, const catalog::KnownProduct& product);
  [[nodiscard]] std::vector<model::PackageKind> launcher_kinds() const;

  LauncherServicesOptions options_;
  channel::RepositoryRegistry& repositories_;
  const channel::RepositoryView& repository_view_;
  channel::ChannelState& channel_;
  std::unique_ptr<channel::VaultRoad> vault_;
  std::shared_ptr<JobWorkers> workers_;
  // Set while the backend is built, before any worker starts; read only after.
  std::optional<LauncherInstallState> launcher_install_;
};

}  // namespace vakro::backend
