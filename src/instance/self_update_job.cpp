/*
 * Carries out a launcher self-update and, when the user wants to install by hand, opens the staged
 * installer. run_launcher_self_update picks one of two roads by the brand's runtime catalog: a
 * plain one that downloads a release asset and schedules a restart script, and a longer one that
 * authorizes, verifies and stages the package before starting a helper. Both check the package
 * kind before downloading and wait for other jobs before replacing anything. Outside effects such
 * as downloads, permission checks and process starts go through the seams object, and failures
 * come back as text for the user. What is staged here is settled by install_state.cpp at a later
 * start.
 */
#include "instance/self_update_job.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/log.h"
#include "catalog/catalog_lookup.h"
#include "catalog/code_host_release.h"
#include "install/msi_runs.h"
#include "install/msiexec.h"
#include "install/rollback_history.h"
#include "install/self_update_staging.h"
#include "instance/update_script.h"
#include "net/download.h"
#include "platform/bounded_read.h"
#include "platform/private_files.h"
#include "platform/text_file.h"

namespace vakro::instance {
namespace {

namespace fs = std::filesystem;
namespace kinds = backend::install_kind;
using namespace std::chrono_literals;

// Limits the progress events of a running download to about 20 a second.
constexpr auto kDownloadPostGap = 50ms;

constexpr std::string_view kFormatDiffers =
    "The update package format differs from this installation / صيغة التحديث لا تطابق التثبيت الحالي";
constexpr std::string_view kNoNumericVersion =
    "The launcher update has no numeric version / لا يحمل تحديث المشغّل رقم إصدار صالحًا";

// Logs the failure with its stage but returns the bare text, so the caller can pass it on to the
// user in the same expression.
std::string stage_failure(const store::UserDirs& dirs, std::string_view stage, std::string text,
                          const InstallStateSources& sources) {
  append_self_update_log(dirs, fmt::format("{} failed: {}", stage, text), sources);
  return text;
}

// Used by both roads when no package is offered. The package named is the one this copy's install
// kind calls for, not one found in the release.
std::string no_build_text(const SelfUpdateJob& job, const InstallStateSources& sources) {
  return fmt::format("{} {} has no {} for {}", sources.brand().launcher.display_name,
                     catalog::version_text(job.offered),
                     install::package_kind_display_name(implied_package_kind(job.install.kind)),
                     platform_text(job.platform));
}

// The road for a brand without a runtime catalog. It leaves no pending record for a later start to
// settle; the marker file is its only trace of the release being applied.
Outcome release_feed_road(const SelfUpdateJob& job, const SelfUpdateSeams& seams) {
  const InstallStateSources& sources = seams.sources;
  const model::PackageKind implied = implied_package_kind(job.install.kind);
  // An unset pick_asset is treated like a search that found nothing and ends in the same message.
  const auto picked = seams.pick_asset ? seams.pick_asset() : std::nullopt;
  if (!picked) return std::unexpected(no_build_text(job, sources));
  const auto& [asset, kind] = *picked;
  // Checked before the download, so a package that can't replace this copy costs no transfer.
  if (kind != implied) return std::unexpected(std::string(kFormatDiffers));
  const auto downloaded = seams.download(asset);
  if (!downloaded) return std::unexpected(downloaded.error());
  // The download may overlap with other work, but the steps that lead to a restart may not, so the
  // wait stands between them.
  if (auto waited = seams.wait_for_other_jobs(); !waited) return waited;
  if (sources.brand().runtime_catalog) {
    if (auto allowed = seams.authorize_download(asset, *downloaded); !allowed) return allowed;
    if (auto allowed = seams.authorize_installer(asset, job.install.path); !allowed) return allowed;
  }
  seams.progress(backend::progress::Installing{});
  const std::int64_t now = std::max<std::int64_t>(sources.clock->unix_seconds(), 0);
  // The tag and time go on separate lines because read_self_update_marker compares the first and
  // parses the second. A failed write is only logged, since the update itself doesn't depend on
  // the marker.
  if (auto written = platform::write_file_atomically(job.dirs.data / kSelfUpdateMarkerFile,
                                                     fmt::format("{}\n{}\n", job.offered.tag, now));
      !written) {
    log::warn(kSelfUpdateTarget, "couldn't record the self-update: {}", written.error());
  }
  const std::uint32_t pid = sources.process_id();
  const fs::path& exe = job.install.path;
  if (std::holds_alternative<kinds::Msi>(job.install.kind)) {
    return seams.schedule_restart(pid, msi_restart_command(*downloaded), exe);
  }
  if (std::holds_alternative<kinds::Portable>(job.install.kind)) {
    // The archive is unpacked over the folder that holds the program, so a bare file name without
    // a folder can't be updated.
    if (!exe.has_parent_path()) return std::unexpected("the launcher isn't in a folder");
    return seams.schedule_restart(
        pid, portable_restart_command(*downloaded, job.dirs.cache / "launcher-update", exe.parent_path()),
        exe);
  }
  return std::unexpected(fmt::format("this copy of {} can't update itself; download the new version instead",
                                     sources.brand().launcher.display_name));
}

}  // namespace

// The last post is set one second into the past, well beyond the 50 ms gap, so the first progress
// report passes even if it comes at once.
SelfUpdateProgress::SelfUpdateProgress(ProgressPost post, const platform::Clock& clock)
    : post_(std::move(post)), clock_(&clock), last_post_(clock.monotonic() - 1s) {}

void SelfUpdateProgress::operator()(const backend::InstallProgress& progress) {
  const auto now = clock_->monotonic();
  if (const auto* download = std::get_if<backend::progress::Downloading>(&progress)) {
    // The start and end of a download skip the limit, otherwise the display could stop short of
    // the full size. In between, after a post at 100 ms a report at 130 ms is dropped and one at
    // 150 ms passes. Other kinds of progress are not limited.
    const bool edge = download->received == 0 || download->received == download->total;
    if (!edge && (now < last_post_ || now - last_post_ < kDownloadPostGap)) return;
  }
  // Moved only when something is posted. If dropped reports moved it too, a fast stream of them
  // could hold back updates for the whole download.
  last_post_ = now;
  post_(progress);
}

ProgressPost post_job_progress(backend::BackendShared& shared, std::string product_id) {
  // The shared state is captured by reference and must outlive the returned function. The product
  // id is moved in, so the caller's string may go away.
  return [&shared, product_id = std::move(product_id)](const backend::InstallProgress& progress) {
    backend::post_event(shared, backend::events::JobProgress{.product_id = product_id, .progress = progress});
  };
}

// None when the version has no four-part numeric form; run_launcher_self_update turns that into an
// error for the user.
std::optional<std::string> target_file_version(const catalog::SemanticVersion& version) {
  return catalog::four_part_version(version.to_string());
}

std::string log_folder_error(const std::error_code& error) {
  return fmt::format("Could not create the log folder ({})", error.message());
}

std::string platform_text(backend::PlatformBytes platform) {
  // The enum values are used as indexes into these tables, so the order here must follow the
  // enumerators. A value beyond the table becomes "unknown".
  static constexpr std::array<std::string_view, 4> kSystems{"Windows", "macOS", "Linux", "FreeBSD"};
  static constexpr std::array<std::string_view, 4> kProcessors{"x64", "x86", "ARM64", "RISC-V"};
  // A missing system gets the index 4, one past the last entry, and so falls into the same
  // "unknown" case as an unlisted value.
  const auto os = platform.os ? static_cast<std::size_t>(*platform.os) : kSystems.size();
  const auto arch = static_cast<std::size_t>(platform.arch);
  const std::string_view system = os < kSystems.size() ? kSystems[os] : "unknown";
  // macOS is named without a processor; the others read like "Linux ARM64".
  if (platform.os == model::PlatformOs::MacOs) return std::string(system);
  const std::string_view processor = arch < kProcessors.size() ? kProcessors[arch] : "unknown";
  return fmt::format("{} {}", system, processor);
}

model::PackageKind implied_package_kind(const backend::LauncherInstallKind& kind) {
  // Each install kind fixes one package kind, except Package, which carries its own. A new
  // alternative needs its own branch here, or the lambda would end without returning a value.
  return std::visit(
      [](const auto& variant) -> model::PackageKind {
        using Kind = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<Kind, kinds::Msi>) return model::PackageKind::Msi;
        if constexpr (std::is_same_v<Kind, kinds::Portable>) return model::PackageKind::PortableZip;
        if constexpr (std::is_same_v<Kind, kinds::MacApp>) return model::PackageKind::Dmg;
        if constexpr (std::is_same_v<Kind, kinds::AppImage>) return model::PackageKind::AppImage;
        if constexpr (std::is_same_v<Kind, kinds::Package>) return variant.kind;
      },
      kind);
}

// Adds a log line on failure and hands the result back unchanged, so it can wrap the wait without
// altering what the caller sees.
Outcome note_wait_result(const store::UserDirs& dirs, Outcome result, const InstallStateSources& sources) {
  if (!result) {
    append_self_update_log(
        dirs, fmt::format("{} failed: {}", "waiting for other work to stop", result.error()), sources);
  }
  return result;
}

Outcome note_helper_start_result(Outcome result, const store::UserDirs& dirs,
                                 const InstallStateSources& sources) {
  if (!result) append_self_update_log(dirs, "the update helper could not start: " + result.error(), sources);
  return result;
}

// Fills in only the apps folder, the process start and the restart script. Choosing, downloading
// and authorizing the package are for the caller to supply before the seams are used.
SelfUpdateSeams machine_seams() {
  SelfUpdateSeams seams;
  seams.apps_root = []() -> std::expected<fs::path, std::string> {
    auto roots = store::apps_root_dir();
    if (!roots) return std::unexpected(roots.error());
    return roots->first;
  };
  seams.spawn = [](platform::Command command) { return install::spawn_detached(std::move(command)); };
  seams.schedule_restart = [](std::uint32_t pid, std::string_view command, const fs::path& exe) {
    return schedule_restart_script(pid, command, exe);
  };
  return seams;
}

// The order is the contract here: resolve, authorize, download, verify, authorize again, wait,
// stage, then start the helper. Each failure returns at once, so the helper is started only after
// every step before it has succeeded.
Outcome run_launcher_self_update(const SelfUpdateJob& job, const SelfUpdateSeams& seams) {
  const InstallStateSources& sources = seams.sources;
  if (!sources.brand().runtime_catalog) return release_feed_road(job, seams);
  const store::UserDirs& dirs = job.dirs;
  const std::string& launcher_id = sources.brand().launcher.id;

  const auto resolved = seams.resolve_entry();
  if (!resolved) return std::unexpected(no_build_text(job, sources));
  const auto& [entry, kind] = *resolved;
  // Guards against replacing this copy with a package of another format, for example an MSI
  // offered to a portable folder.
  if (kind != implied_package_kind(job.install.kind)) return std::unexpected(std::string(kFormatDiffers));
  const auto apps = seams.apps_root();
  if (!apps) return std::unexpected(apps.error());
  // The location is what the permission checks and the log refer to. AppImage and tar.gz packages
  // use the launcher's folder under the apps root; the other kinds use the path of this copy.
  const fs::path location = kind == model::PackageKind::AppImage || kind == model::PackageKind::TarGz
                                ? *apps / launcher_id
                                : job.install.path;
  append_self_update_log(dirs,
                         fmt::format("update to {} ({}) started; this copy is {}", job.offered.tag,
                                     install::package_kind_display_name(kind), location.string()),
                         sources);
  // Asked before the transfer, so a refused update downloads nothing.
  if (auto allowed = seams.authorize_installer(entry, location); !allowed) {
    return std::unexpected(stage_failure(dirs, "authorizing the update", allowed.error(), sources));
  }
  const auto downloaded = seams.download(entry);
  if (!downloaded) {
    append_self_update_log(dirs, "download failed: " + downloaded.error(), sources);
    return std::unexpected(downloaded.error());
  }
  append_self_update_log(dirs, "downloaded " + downloaded->string(), sources);
  if (auto allowed = seams.authorize_download(entry, *downloaded); !allowed) {
    return std::unexpected(stage_failure(dirs, "verifying the download", allowed.error(), sources));
  }
  // The same question as before the download. A transfer can take long, and an answer that has
  // changed in the meantime must still stop the update.
  if (auto allowed = seams.authorize_installer(entry, location); !allowed) {
    return std::unexpected(stage_failure(dirs, "authorizing the download", allowed.error(), sources));
  }
  if (auto waited = note_wait_result(dirs, seams.wait_for_other_jobs(), sources); !waited) return waited;
  // Placed after verification and the wait, so a dry run exercises all of that and reports success
  // without staging a package or starting a helper.
  if (install::install_dry_run_enabled(sources.environment)) {
    append_self_update_log(dirs,
                           fmt::format("dry run: {} downloaded and verified; stopped before the installer",
                                       downloaded->string()),
                           sources);
    return {};
  }
  append_self_update_log(dirs, "download verified; replacing this copy", sources);
  const std::uint32_t pid = sources.process_id();
  // The rest is built around Windows Installer, so other package kinds end here.
  if (kind != model::PackageKind::Msi) {
    return std::unexpected("This launcher package cannot be self-updated on this platform");
  }
  // Staging comes before the helper starts because the next start compares this record with the
  // installed version. The returned path, not the downloaded file, is what the installer arguments
  // below use.
  const auto kept = install::stage_pending_self_update(launcher_id, job.offered, entry, *downloaded,
                                                       job.install.path, dirs, *sources.clock);
  if (!kept) return std::unexpected(kept.error());
  // The helper compares the installed program's file version with this four-part number, so an
  // offer without a usable version can't be carried out.
  const auto target = job.offered.version ? target_file_version(*job.offered.version) : std::nullopt;
  if (!target) return std::unexpected(std::string(kNoNumericVersion));
  // The installer log goes into this folder, so it has to exist before the helper runs.
  if (const std::error_code error = platform::create_private_folders(dirs.data / "logs"))
    return std::unexpected(log_folder_error(error));
  std::error_code error;
  // Clears the report of an earlier attempt, which take_self_update_failure would otherwise
  // present as the result of this one. The error is ignored because usually there is no such file.
  fs::remove(dirs.data / kSelfUpdateFailureFile, error);

  const SelfUpdatePaths paths{.marker = dirs.data / kSelfUpdateMarkerFile,
                              .lock = dirs.data / kSelfUpdateLockFile,
                              .failure = dirs.data / kSelfUpdateFailureFile,
                              .log = self_update_log_path(dirs.data),
                              .msi_log = self_update_msi_log_path(dirs.data),
                              .downloaded = *downloaded};
  // The script gets the expected hash and size along with the staged path, the tag, the target
  // version and the process id it has to wait for.
  const auto script =
      compose_update_script(pid, *kept, job.install.path, {.sha256 = entry.sha256, .size = entry.size},
                            job.offered.tag, *target, paths, *sources.clock);
  if (!script) return std::unexpected(script.error());
  // These arguments only feed the log line below, since the script is already composed. A command
  // line that can't be formed still ends the update before the helper starts.
  const std::vector<std::string> arguments = install::msiexec_args_with_log(*kept, true, paths.msi_log);
  const auto command_text = install::msiexec_command_text(arguments);
  if (!command_text) return std::unexpected(command_text.error());
  append_self_update_log(dirs, "Windows Installer command line: msiexec " + *command_text, sources);
  append_self_update_log(
      dirs,
      fmt::format("starting the update helper: it waits for this launcher to exit, runs Windows "
                  "Installer (log {}) and expects file version {}",
                  paths.msi_log.string(), *target),
      sources);
  // Success means only that the helper was started. It waits for this process to exit, so the
  // installation happens after the launcher has closed, and a later failure arrives through the
  // report file.
  return note_helper_start_result(seams.spawn(helper_command(*script)), dirs, sources);
}

// Prefers to open an installer that matches the staged asset. If none does, it opens a folder
// instead and starts no installer, so a file that merely has the right name is not run.
std::expected<std::string, std::string> open_launcher_installer(const store::UserDirs& dirs,
                                                                const std::optional<std::string>& installer,
                                                                const ManualInstallSeams& seams) {
  const auto spawn = [&](platform::Command command) {
    // A caller may supply its own way to start processes; if it is unset, the detached start is
    // used with the given context.
    return seams.spawn ? seams.spawn(std::move(command))
                       : install::spawn_detached(std::move(command), seams.context);
  };
  const std::string& launcher_id = seams.sources.brand().launcher.id;
  std::optional<fs::path> verified;
  if (const auto folder = install::product_rollback_dir(dirs, launcher_id)) {
    const fs::path pending = *folder / install::kPendingSelfUpdateFile;
    std::error_code error;
    const fs::file_status own = fs::symlink_status(pending, error);
    std::optional<store::SavedArtifact> staged;
    // Only a plain file is read; a link, a folder or a missing entry leaves nothing staged. Read
    // and parse failures do the same, and the function goes on to show the folder.
    if (!error && fs::is_regular_file(own)) {
      if (const auto bytes =
              platform::read_bounded(pending, {.max_bytes = kMaxPendingBytes, .refuse_link = true})) {
        if (auto parsed = install::parse_pending_self_update(*bytes)) staged = std::move(*parsed);
      }
    }
    if (staged) {
      std::vector<fs::path> candidates;
      // The path given by the caller is tried first and the kept copy second. Both must pass the
      // same check, so a changed or deleted download still leaves the kept one to use.
      if (installer) candidates.emplace_back(*installer);
      if (auto kept = install::saved_artifact_path(dirs, launcher_id, staged->asset))
        candidates.push_back(*kept);
      for (const fs::path& candidate : candidates) {
        if (install::verify_saved_artifact(staged->asset, candidate)) {
          verified = candidate;
          break;
        }
      }
    }
  }
  if (verified) {
    append_self_update_log(dirs, "install manually: " + verified->string(), seams.sources);
    // "/i" is the normal install option of msiexec. No quiet option is added, so the user sees the
    // installer's own windows.
    const std::vector<std::string> arguments{"/i", verified->string()};
    const auto text = install::msiexec_command_text(arguments);
    if (!text) return std::unexpected(text.error());
    platform::Command command{.program = install::msiexec_path(seams.context.environment).string(),
                              .raw_arguments = *text};
    if (auto started = spawn(std::move(command)); !started) return std::unexpected(started.error());
    return "Windows Installer opened " + verified->string();
  }
  append_self_update_log(dirs, "install manually: no verified installer; showing the folder", seams.sources);
  fs::path folder = dirs.cache / "downloads";
  // The folder of the given installer is more useful than the default: "C:\Temp\a.msi" opens
  // "C:\Temp". A bare "a.msi" has no folder and leaves the downloads folder in place.
  if (installer && fs::path(*installer).has_parent_path()) folder = fs::path(*installer).parent_path();
  if (auto started = spawn({.program = "explorer", .arguments = {folder.string()}}); !started) {
    return std::unexpected(started.error());
  }
  return "Opened " + folder.string();
}

}  // namespace vakro::instance
