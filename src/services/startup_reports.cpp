// The report of a launcher update that failed in an earlier run, and the
// workers of two requests: adding a repository and the download cache.
#include <filesystem>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/log.h"
#include "channel/repository_add.h"
#include "services/launcher_services.h"
#include "store/download_cache.h"

namespace vakro::backend {

void LauncherServices::report_failed_self_update(Backend& backend) {
  if (!backend.brand()().runtime_catalog) return;  // the file stays for a later run
  const std::optional<UpdateFailureReport> report = take_self_update_failure(backend);
  if (!report) return;
  std::string text = update_failure_text(*report);
  log::error(kLogTarget, "{}: {}", format_update_failure(*report), text);
  post_event(*backend.shared(),
             events::SelfUpdateFailed{
                 .text = std::move(text),
                 .version = update_failure_version(*report),
                 .installer = report->installer ? std::optional(report->installer->string()) : std::nullopt,
                 .code = report->code});
}

void LauncherServices::run_add_repository(AddRepositoryJob job) {
  std::expected<model::RepositoryConfig, std::string> result =
      std::unexpected(std::string("Secure connections unavailable"));
  if (job.agents)
    result = channel::add_repository(
        *job.agents, job.data_folder, job.url, job.public_key,
        {.registry = repositories_, .clock = *options_.clock, .environment = options_.environment});
  post_event(*job.shared, events::RepositoryAdded{std::move(result)});
}

void LauncherServices::run_cache_action(CacheActionJob job) {
  BackendShared& shared = *job.shared;
  const bool queue_busy = shared.jobs.read(
      [](const UpdateQueue& jobs) { return jobs.current.has_value() || !jobs.waiting.empty(); });
  const store::DownloadCacheAction action =
      job.action == requests::kReportCache       ? store::DownloadCacheAction::None
      : job.action == requests::kOpenCacheFolder ? store::DownloadCacheAction::Open
                                                 : store::DownloadCacheAction::Clear;
  events::DownloadCacheState state{.folder = job.downloads_folder.string(),
                                   .message = std::nullopt,
                                   .total_bytes = 0,
                                   .downloads_active = false};
  store::DownloadCacheReport report;
  std::optional<std::filesystem::path> to_show;
  std::optional<std::string> unlisted;
  {
    // Held throughout: no job may register while the cache is looked at or cleared.
    auto running = shared.running_jobs.lock();
    state.downloads_active = queue_busy || !running->empty();
    report = store::run_download_cache_action(job.downloads_folder, action, state.downloads_active,
                                              [&](const std::filesystem::path& folder) { to_show = folder; });
    state.total_bytes = report.total_bytes.value_or(0);
    if (!report.error && !report.total_bytes) {
      auto listed = store::list_download_cache(job.downloads_folder);
      if (!listed) unlisted = std::move(listed.error());
    }
  }
  // Only after the lock: the file manager is waited for, and no job should
  // wait on it. Its end tells whether the folder opened; one that stays
  // (some stay until their window closes) is left running.
  std::optional<std::string> not_shown;
  if (to_show) {
    const install::ChildContext children =
        options_.children ? *options_.children : install::default_child_context();
    if (auto shown = install::run_or_leave_running({.program = "explorer", .arguments = {to_show->string()}},
                                                   options_.folder_opener_wait, children);
        !shown)
      not_shown = std::move(shown.error());
  }
  state.message = report.error ? report.error : not_shown ? not_shown : unlisted;
  // The folder could not be made, or nothing opened it: said as links are.
  const std::optional<std::string> open_failure =
      action == store::DownloadCacheAction::Open && report.error ? report.error : not_shown;
  if (open_failure) {
    log::warn(kLogTarget, "couldn't open the download cache {}: {}", state.folder, *open_failure);
    post_event(shared, events::Notice{fmt::format("Couldn't open {}: {}", state.folder, *open_failure)});
  }
  post_event(shared, std::move(state));
}

}  // namespace vakro::backend
