#pragma once
// The body of the launcher's own update job: check that the offered release
// can replace this copy, authorise it against the signed channel, download
// and verify it, wait until no product job runs, stage it as the pending
// self-update and start the update helper, which installs it once the
// launcher has exited. Also the install-manually request, which opens the
// verified staged installer in Windows Installer or shows a folder.
//
// The backend's self-update worker calls run_launcher_self_update on the
// job's thread after its own checks and under the operation lock; what the
// job needs of the channel, the download and the backend comes in as seams.
// Every step is written to the self-update log. Failures are texts for the
// user.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "backend/backend_shared.h"
#include "backend/launcher_install.h"
#include "backend/messages.h"
#include "backend/services.h"
#include "catalog/release.h"
#include "channel/channel_context.h"
#include "install/child_process.h"
#include "install/job_workers.h"
#include "instance/install_state.h"
#include "platform/clock.h"
#include "store/user_dirs.h"

namespace vakro::instance {

using Outcome = std::expected<void, std::string>;
using ProgressPost = std::function<void(const backend::InstallProgress&)>;

// Download updates reach the window at most once per 50 ms; the first and
// last, and every other stage, always pass. Used on the job's thread.
class SelfUpdateProgress {
 public:
  SelfUpdateProgress(ProgressPost post, const platform::Clock& clock);
  void operator()(const backend::InstallProgress& progress);

 private:
  ProgressPost post_;
  const platform::Clock* clock_;
  std::chrono::steady_clock::time_point last_post_;
};

// Posts the job-progress event of `product_id`.
[[nodiscard]] ProgressPost post_job_progress(backend::BackendShared& shared, std::string product_id);

// The wait for other product jobs is the backend's own (install/job_workers.h).
using install::OtherJobs;
using install::wait_for_other_jobs;

// "{a}.{b}.{c}.{d}" of the version's text; none unless it is all numbers.
[[nodiscard]] std::optional<std::string> target_file_version(const catalog::SemanticVersion& version);
[[nodiscard]] std::string log_folder_error(const std::error_code& error);
[[nodiscard]] std::string platform_text(backend::PlatformBytes platform);
// The package format that can replace a copy installed this way.
[[nodiscard]] model::PackageKind implied_package_kind(const backend::LauncherInstallKind& kind);

Outcome note_wait_result(const store::UserDirs& dirs, Outcome result,
                         const InstallStateSources& sources = {});
Outcome note_helper_start_result(Outcome result, const store::UserDirs& dirs,
                                 const InstallStateSources& sources = {});

struct SelfUpdateJob {
  backend::LauncherInstallState install;
  catalog::Release offered;
  backend::PlatformBytes platform;
  store::UserDirs dirs;
};

// What the job uses of the channel, the download and the backend.
struct SelfUpdateSeams {
  InstallStateSources sources{};  // signed flag, launcher product, environment, clock, process id
  // The launcher's channel entry under its package preference.
  std::function<std::optional<channel::ResolvedEntry>()> resolve_entry{};
  std::function<channel::DownloadAuthorization(const catalog::Asset&, const std::filesystem::path& location)>
      authorize_installer{};
  std::function<channel::DownloadAuthorization(const catalog::Asset&, const std::filesystem::path& file)>
      authorize_download{};
  // The verified download of the asset (it reports its own progress).
  std::function<std::expected<std::filesystem::path, std::string>(const catalog::Asset&)> download{};
  std::function<Outcome()> wait_for_other_jobs{};
  ProgressPost progress{};
  std::function<std::expected<std::filesystem::path, std::string>()> apps_root{};
  std::function<Outcome(platform::Command)> spawn{};
  // The release-feed road: the asset for this platform, and the restart.
  std::function<std::optional<channel::ResolvedEntry>()> pick_asset{};
  std::function<Outcome(std::uint32_t, std::string_view, const std::filesystem::path&)> schedule_restart{};
};

// The default apps_root, spawn and schedule_restart of this machine.
[[nodiscard]] SelfUpdateSeams machine_seams();

[[nodiscard]] Outcome run_launcher_self_update(const SelfUpdateJob& job, const SelfUpdateSeams& seams);

struct ManualInstallSeams {
  InstallStateSources sources{};
  install::ChildContext context = install::default_child_context();
  std::function<Outcome(platform::Command)> spawn{};  // none: spawn_detached with the context
};

// "Windows Installer opened {path}" or "Opened {folder}", or the failure.
[[nodiscard]] std::expected<std::string, std::string> open_launcher_installer(
    const store::UserDirs& dirs, const std::optional<std::string>& installer,
    const ManualInstallSeams& seams = {});

}  // namespace vakro::instance
