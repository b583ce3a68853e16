/*
 * Answers the backend's calls for outside work with nothing. Requests that would start something
 * visible log a debug line through one helper, while queries and publishing steps stay silent and
 * return an empty value where one is due. No state is kept between calls, so their order does not
 * matter.
 */
#include "backend/services.h"

#include "backend/backend.h"
#include "base/log.h"

namespace vakro::backend {
namespace {

// The argument is the subject of the logged sentence: "Opening an app" gives "Opening an app is
// not part of this build; the request is dropped".
void dropped(std::string_view what) {
  log::debug(kLogTarget, "{} is not part of this build; the request is dropped", what);
}

}  // namespace

std::optional<LauncherInstallState> UnavailableServices::load_launcher_install_state(const store::UserDirs&) {
  return std::nullopt;
}

void UnavailableServices::publish_cached_feed(Backend&) {}

void UnavailableServices::report_failed_self_update(Backend&) {}

void UnavailableServices::drive_update_queue(Backend&, const std::vector<BackendEvent>&) {}

std::vector<PendingUpdate> UnavailableServices::list_pending_updates(Backend&, bool) {
  return {};
}

void UnavailableServices::publish_auto_update_consents(Backend&) {}

bool UnavailableServices::automatic_update_due(Backend&, std::string_view) {
  // Agrees with the empty list of pending updates: with nothing on offer, no waiting automatic job
  // is due.
  return false;
}

void UnavailableServices::start_update_check(Backend&, bool) {
  dropped("The update check");
}

void UnavailableServices::refresh_package_preferences(BackendShared&) {}

std::optional<KeptDownload> UnavailableServices::download_target_of(const catalog::KnownProduct&,
                                                                    BackendShared&, const store::UserDirs&,
                                                                    PlatformBytes,
                                                                    std::span<const model::PackageKind>) {
  return std::nullopt;
}

// Posts neither PartialDownload nor DownloadReady, so the second pass of run_profile_worker has no
// effect here.
void UnavailableServices::publish_download_state(const catalog::KnownProduct&, BackendShared&,
                                                 const store::UserDirs&, PlatformBytes,
                                                 std::span<const model::PackageKind>) {}

std::optional<DetectedInstall> UnavailableServices::installed_version_of(const catalog::KnownProduct&,
                                                                         const store::Manifest&) {
  // Reads as "not installed": run_profile_worker stores and posts this none for each product.
  return std::nullopt;
}

// The job is taken by value, so its share of the backend state is released when the call is over.
void UnavailableServices::run_add_repository(AddRepositoryJob) {
  dropped("Adding a repository");
}

void UnavailableServices::run_cache_action(CacheActionJob) {
  dropped("The download cache");
}

std::shared_ptr<JobWorkers> UnavailableServices::job_workers() {
  // Null tells the backend that product jobs cannot run, so their requests are dropped.
  return nullptr;
}

std::optional<std::string> UnavailableServices::adopt_installed_app(Backend&, std::string_view) {
  dropped("Adopting an installed app");
  // None stands for "no error text", the same answer as a success; the debug line is what tells
  // the two apart.
  return std::nullopt;
}

std::optional<std::string> UnavailableServices::open_installed_app(const catalog::KnownProduct&,
                                                                   const DetectedInstall&, Backend&) {
  dropped("Opening an app");
  return std::nullopt;
}

std::optional<std::string> UnavailableServices::reveal_in_explorer(const std::filesystem::path&) {
  dropped("Showing a file");
  return std::nullopt;
}

std::optional<ManualInstallResult> UnavailableServices::open_launcher_installer(
    Backend&, const std::optional<std::string>&) {
  dropped("Installing the launcher manually");
  // Here none does mean that nothing was done: an attempt gives a result with a text, whether it
  // failed or not.
  return std::nullopt;
}

}  // namespace vakro::backend
