/*
 * Runs install, remove, rollback and self-update jobs from start to end and turns what happened
 * into one result for the window. A product or rollback job takes the operation lock, reloads the
 * install records, runs its step, saves the record and ends in finish_job. The self-update ends on
 * its own path, since success there means a restart and not an outcome text. Install records live
 * both in memory and in installed.json, and the lock on lifecycle.lock keeps two processes from
 * changing them at once. Adoption and the scan over installed apps take that same lock.
 */
#include "install/job_workers.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "backend/backend_shared.h"
#include "base/log.h"
#include "catalog/catalog_lookup.h"
#include "catalog/code_host_release.h"
#include "channel/channel_offers.h"
#include "install/child_process.h"
#include "install/managed_registration.h"
#include "install/record_reconcile.h"
#include "install/rollback.h"
#include "install/rollback_history.h"
#include "install/uninstall.h"
#include "net/download.h"
#include "platform/environment.h"
#include "platform/real_directory.h"
#include "store/installed_manifest.h"
#include "store/va_policy.h"

namespace vakro::install {
namespace {

namespace fs = std::filesystem;
using backend::BackendShared;

// Returns a copy, so the caller can keep using the record through a long install without holding
// the records lock. An id with no record gives none.
std::optional<store::Record> record_of(BackendShared& shared, std::string_view product_id) {
  return shared.install_records.read([&](const store::Manifest& records) -> std::optional<store::Record> {
    const auto found = records.find(std::string(product_id));
    if (found == records.end()) return std::nullopt;
    return found->second;
  });
}

// Takes the lock on the signed road; a refusal ends the job at once. The
// holder may clear what a killed job left in the app's rollback folder.
template <typename Job>
std::optional<std::optional<platform::FileLock>> take_job_lock(const Job& job, std::string_view product_id) {
  // Two layers of optional tell three cases apart. No outer value means the job was refused and
  // its outcome is already posted, so the caller just returns. An outer value with an empty inner
  // one means the job goes on without a lock, because the brand has no runtime catalogue. With
  // both present the job goes on and owns the lock.
  if (!job.brand().runtime_catalog) return std::optional<platform::FileLock>();
  auto lock = lock_lifecycle(job.dirs.data);
  if (lock) return std::optional<platform::FileLock>(std::move(*lock));
  // The same order as in finish_job: the running mark goes before the outcome is posted, so
  // whoever reacts to the outcome doesn't find the job still marked as running.
  backend::clear_running_mark(*job.shared, product_id, job.control.get());
  backend::post_job_outcome(*job.shared, product_id, true, std::move(lock.error()));
  return std::nullopt;
}

// Replaces the shared records with what installed.json holds. Changes in memory that were not
// saved are lost here, so call it at the start of a job, before anything is altered.
store::Manifest reload_records(BackendShared& shared, const store::UserDirs& dirs,
                               const platform::Clock& clock) {
  // The file is read before the records lock is taken, so other threads don't wait on the disk.
  store::Manifest records = store::load_installed_manifest(store::installed_manifest_path(dirs), clock);
  *shared.install_records.lock() = records;
  // The caller gets its own copy and can run detection on it without taking the lock again.
  return records;
}

// The end every product job shares: the refreshed state, the running mark,
// the outcome; the caller's lock goes after.
void finish_job(BackendShared& shared, backend::BackendServices& services,
                const catalog::KnownProduct& product, const store::UserDirs& dirs,
                const InstallerSetup& setup, bool signed_channel, const backend::JobControl* control,
                bool failed, std::string text) {
  // An installer that ran although the job failed after it, or one that an
  // earlier launcher left running, is recorded as what it installed.
  if (signed_channel) (void)reconcile_installed_app(shared, product, dirs, setup);
  // Detection comes after the reconciling above, which may have changed the records. It works on a
  // copy, so the records lock isn't held while it runs.
  std::optional<backend::DetectedInstall> detected =
      services.installed_version_of(product, shared.install_records.copy());
  // Stored before the next line moves the value into its event; the other way round the shared
  // state would receive a moved-from value.
  backend::store_detected_install(shared, product.id, detected);
  post_event(shared, backend::events::InstalledState{product.id, std::move(detected)});
  if (signed_channel)
    post_event(shared,
               backend::events::RollbackAvailability{product.id, rollback_available(product.id, dirs)});
  backend::clear_running_mark(shared, product.id, control);
  backend::post_job_outcome(shared, product.id, failed, std::move(text));
}

// Picks the download for an offered release. The package kinds are narrowed first from what is
// installed, what was recorded and what the user prefers, so an update can follow the form of the
// existing install. None means that no file of this release fits, and install_app turns that into
// a message.
std::optional<channel::ResolvedEntry> resolve_offered_asset(
    const catalog::KnownProduct& product, const catalog::Release& release, backend::PlatformBytes platform,
    std::span<const model::PackageKind> preferred, const std::optional<backend::DetectedInstall>& detected,
    const std::optional<store::Record>& record, const InstallerSetup& setup) {
  const bool signed_channel = setup.signed_channel();
  const std::vector<model::PackageKind> kinds =
      effective_package_kinds(detected, record, preferred, signed_channel);
  // On the signed road the channel decides which entry fits. The system and architecture passed in
  // are used just by the road below, which matches asset names against the product's
  // install_names.
  if (signed_channel) return channel::resolve_channel_entry(setup.channel(), product.id, release, kinds);
  // Guards the dereference in the next line. install_app has already refused an unknown system
  // with a clearer message.
  if (!platform.os) return std::nullopt;
  return catalog::pick_platform_asset(release, product.install_names, *platform.os, platform.arch, kinds);
}

// Text for the log line of the self-update. Both name tables are indexed by position, so their
// order has to follow the enum and the variant; an alternative added there needs its name at the
// same place here.
std::string install_kind_debug_text(const backend::LauncherInstallKind& kind) {
  static constexpr std::string_view kKindNames[] = {"Msi", "PortableZip", "Dmg",     "AppImage",
                                                    "Deb", "Rpm",         "Flatpak", "TarGz"};
  if (const auto* package = std::get_if<backend::install_kind::Package>(&kind)) {
    // The enum's value is the index: a value of 4 prints "Package(Deb)", and a value past the
    // table prints "Package(?)".
    const auto index = static_cast<std::size_t>(package->kind);
    return fmt::format("Package({})", index < std::size(kKindNames) ? kKindNames[index] : "?");
  }
  // "Package" keeps its place in this table although that case has returned above; without it
  // "MacApp" would move to the wrong index.
  static constexpr std::string_view kVariantNames[] = {"Msi", "Portable", "AppImage", "Package", "MacApp"};
  return std::string(kVariantNames[kind.index()]);
}

// What a job's step hands to finish_job. The text is shown to the user on success as well as on
// failure, so each return fills it.
struct JobResult {
  bool failed = false;
  std::string text;
};

// Uninstalls first, then drops the managed registration, then the install record. A failure at one
// step returns before the later ones, so a failed uninstall leaves both registration and record as
// they were.
JobResult remove_app(backend::ProductJob& job, const std::optional<backend::DetectedInstall>& detected,
                     const std::optional<store::Record>& record, const InstallerSetup& setup,
                     bool signed_channel) {
  BackendShared& shared = *job.shared;
  const backend::JobProgressReporter reporter(job.shared, job.product.id);
  reporter(backend::progress::Removing{});
  if (!detected) return {true, fmt::format("{} isn't installed", job.product.display_name)};
  auto removed = uninstall_product(job.product, *detected, record, job.dirs, *job.control, reporter, setup);
  if (!removed) return {true, std::move(removed.error())};
  // The app is already gone here, yet a registration that can't be removed still makes the job
  // fail, with its own text.
  if (signed_channel) {
    if (auto unregistered = remove_managed_registration(job.dirs, job.product.id, setup.managed);
        !unregistered)
      return {true, std::move(unregistered.error())};
  }
  {
    // The block ends the records lock before the function returns, because finish_job takes it
    // again. The file is rewritten just when a record was erased, and a failed save doesn't change
    // the result.
    auto records = shared.install_records.lock();
    if (records->erase(job.product.id) > 0)
      (void)store::save_installed_manifest(*records, store::installed_manifest_path(job.dirs));
  }
  return {false, fmt::format("{} was removed", job.product.display_name)};
}

// Goes through its refusals before the download starts: an install made outside the launcher, no
// network agents, an unknown system, no known release, no fitting file. The message of the first
// one that applies is what the user sees.
JobResult install_app(backend::ProductJob& job, const std::optional<backend::DetectedInstall>& detected,
                      const std::optional<store::Record>& record, const InstallerSetup& setup,
                      bool signed_channel) {
  BackendShared& shared = *job.shared;
  const catalog::KnownProduct& product = job.product;
  if (detected) {
    if (std::optional<std::string> refused = outside_install_message(product, *detected, setup))
      return {true, std::move(*refused)};
  }
  if (!job.agents) return {true, "secure connections aren't available on this system"};
  if (!job.platform.os) return {true, "this system isn't supported"};
  // Copies the release out of the shared offers, so the job keeps to one version even if a check
  // for updates replaces the offer while it downloads.
  const std::optional<catalog::Release> offer = shared.offers.read(
      [&](const backend::ProductMap<catalog::Release>& offers) -> std::optional<catalog::Release> {
        const auto found = offers.find(product.id);
        if (found == offers.end()) return std::nullopt;
        return found->second;
      });
  if (!offer) return {true, "the latest release hasn't been found yet. Check for updates first."};
  const auto asset = resolve_offered_asset(product, *offer, job.platform, job.preferences.preferred_kinds,
                                           detected, record, setup);
  if (!asset) {
    return {true,
            fmt::format("{} {} has no download for {}", product.display_name, catalog::version_text(*offer),
                        catalog::platform_label(*job.platform.os, job.platform.arch))};
  }
  // Thins out the progress events of this job. The lambda below keeps its own copy and is mutable,
  // because calling the object isn't a const operation.
  backend::ThrottledJobProgress throttled(job.shared, product.id, *setup.clock);
  // Installers are kept on disk just when the signed road is in use and the user asked for it; the
  // preference alone has no effect on the other road.
  const InstallContext context{
      .agents = job.agents,
      .dirs = job.dirs,
      .keep_installers = signed_channel && job.preferences.keep_installers,
      .control = *job.control,
      .progress = [throttled](const backend::InstallProgress& stage) mutable { throttled(stage); },
      .setup = setup,
  };
  // Two layers again: an error means the install failed, while success may come with or without a
  // record to store.
  auto installed = install_product(product, *offer, asset->first, asset->second, detected, record, context);
  if (!installed) {
    // "paused" can come from the user or from the transfer giving up by itself. If the control
    // still says go on, nobody pressed Pause, so the text explains the dropped connection. A pause
    // the user asked for falls through and keeps the plain "paused" text.
    if (installed.error() == net::kPaused && job.control->load() == net::kTransferGoOn) {
      return {true,
              "The download paused because the connection keeps dropping. Press Resume to continue where it "
              "stopped."};
    }
    return {true, std::move(installed.error())};
  }
  {
    // Whether a record was there is noted before the change, since it decides about saving. A new
    // record is stored and saved; no new record but an old one means the old one is erased and
    // that is saved; neither leaves the file untouched.
    auto records = shared.install_records.lock();
    const bool had = records->contains(product.id);
    if (*installed) {
      records->insert_or_assign(product.id, std::move(**installed));
    } else {
      records->erase(product.id);
    }
    if (*installed || had) {
      // The app is installed by now, so a record that can't be saved is logged and the job still
      // counts as done.
      if (auto saved = store::save_installed_manifest(*records, store::installed_manifest_path(job.dirs));
          !saved)
        log::warn(backend::kLogTarget, "couldn't save the install record: {}", saved.error());
    }
  }
  const std::string version = catalog::version_text(*offer);
  // The wording depends on what was found before the install: "Name updated to 2.1" when the app
  // was there, "Name installed: 2.1" when it wasn't.
  std::string text =
      fmt::format("{} {} {}", product.display_name, detected ? "updated to" : "installed:", version);
  // A registration that doesn't match the new version adds a second line to the text but leaves
  // the job a success.
  if (auto verified = verify_managed_registration(job.dirs, product.id, version, setup.managed); !verified)
    text += "\n" + verified.error();
  return {false, std::move(text)};
}

// Takes "lifecycle.lock" itself. Within the process the lock is taken
// under lifecycle_gate, which the reconciling of installed apps holds while
// it works: a job started meanwhile waits for it rather than failing on it.
std::expected<platform::FileLock, std::string> take_lifecycle_lock(const fs::path& data_folder) {
  // The folder has to exist before a lock file can be opened in it, and on a first run it may not.
  if (auto folder = platform::ensure_real_directory(data_folder, platform::FolderNaming::ByPath); !folder)
    return std::unexpected(std::move(folder.error()));
  const fs::path path = data_folder / "lifecycle.lock";
  // Checked before the lock opens the path, because opening a FIFO could hang and a link could
  // lead to another file. A path that doesn't exist yet passes.
  if (auto checked = check_managed_state_file(path); !checked)
    return std::unexpected(std::move(checked.error()));
  auto lock = platform::FileLock::try_acquire(path);
  if (lock) return std::move(*lock);
  const std::error_code error = lock.error();
  // Another holder has the lock. This doesn't wait; the user is asked to try again.
  if (platform::is_lock_busy(error)) {
    return std::unexpected(
        "Another Vakro app operation is active; try again when it finishes (lock acquisition failed because "
        "the "
        "operation would block)");
  }
  // flock itself fails only for want of kernel lock records or an unlockable file.
  if (error == std::errc::no_lock_available || error == std::errc::invalid_argument) {
    return std::unexpected(
        "Another Vakro app operation is active; try again when it finishes (lock acquisition failed due to "
        "I/O "
        "error)");
  }
  // What is left are failures to open the file, such as missing permission, and these show the
  // system's own message.
  return std::unexpected(fmt::format("Could not open the launcher operation lock ({})", error.message()));
}

// "{names} was/were still installing…", the names sorted and each once.
std::string still_installing_text(const std::vector<std::string>& ids, const OtherJobs& jobs) {
  std::vector<std::string> names;
  for (const std::string& id : ids) {
    // The lookup function may be empty and may not know the id; both give "another app". Several
    // unknown ids therefore become a single name after the duplicates are dropped.
    names.push_back((jobs.display_name ? jobs.display_name(id) : std::nullopt).value_or("another app"));
  }
  // std::unique drops just neighbouring duplicates, so the sort has to come first. Names B, A, A
  // become "A, B".
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  // Counted after the duplicates are gone, so the grammar fits the names shown: one name gives
  // "was", "it" and "it", two give "were", "them" and "them".
  const bool one = names.size() == 1;
  return fmt::format(
      "Vakro Launcher didn't restart to update: {} {} still installing. Answer or close any password prompt, "
      "let {} finish or cancel {}, then press Update and restart again.",
      joined, one ? "was" : "were", one ? "it" : "them", one ? "it" : "them");
}

// One mutex for the whole process, created on first use. It isn't recursive: a thread that holds
// it must call take_lifecycle_lock and not lock_lifecycle, or it would block on itself.
std::mutex& lifecycle_gate() {
  static std::mutex gate;
  return gate;
}

}  // namespace

// The gate is held just while the lock is being acquired. The returned FileLock outlives it and is
// what keeps other operations out.
std::expected<platform::FileLock, std::string> lock_lifecycle(const fs::path& data_folder) {
  const std::scoped_lock gate(lifecycle_gate());
  return take_lifecycle_lock(data_folder);
}

std::expected<void, std::string> wait_for_other_jobs(const OtherJobs& jobs) {
  using namespace std::chrono_literals;
  // Measured on the monotonic clock, so a change of the system time neither shortens nor lengthens
  // the wait.
  const auto began = jobs.wait.clock->monotonic();
  bool announced = false;
  for (;;) {
    // Read anew in each round, so a pause or cancel is noticed after at most one sleep. It is
    // tested before the running jobs, so a cancelled update doesn't set `restarting`.
    const std::uint8_t control = jobs.control != nullptr ? jobs.control->load() : net::kTransferGoOn;
    if (control == net::kTransferPause) return std::unexpected(std::string(net::kPaused));
    if (control == net::kTransferCancel) return std::unexpected(std::string(net::kCancelled));
    std::vector<std::string> others;
    {
      // The inner block frees this lock before the sleep. Held longer, it would keep the other
      // jobs from removing their marks, and the wait could not end.
      auto running = jobs.shared->running_jobs.lock();
      for (const auto& [id, job_control] : *running) {
        // The launcher's own job is in the list too; counting it would make the update wait for
        // itself.
        if (id != jobs.launcher_id) others.push_back(id);
      }
      if (others.empty()) {
        // Stays set after the return. Clearing it when the update doesn't go through is up to
        // run_self_update_job.
        jobs.shared->restarting.store(true);
        return {};
      }
    }
    // Tested after the look at the running jobs, so jobs that end just at the limit still let the
    // update go on. A limit of zero gives one look and then the notice.
    if (jobs.wait.clock->monotonic() - began >= jobs.limit)
      return std::unexpected(still_installing_text(others, jobs));
    // Waiting is reported once, and not at all if nothing else was running in the first round.
    if (!announced) {
      announced = true;
      if (jobs.progress) jobs.progress(backend::progress::Waiting{});
    }
    jobs.wait.sleep(100ms);
  }
}

// Installs, updates or removes one product. The lock is a local declared first, so it is released
// when the function returns, after finish_job has posted the outcome; keep it in this scope.
void InstallerJobWorkers::run_product_job(backend::ProductJob job) {
  const bool signed_channel = job.brand().runtime_catalog;
  auto lock = take_job_lock(job, job.product.id);
  if (!lock) return;
  // An empty inner lock means the job runs unlocked, and then the leftovers are not touched, since
  // another operation might be using them.
  if (*lock) remove_rollback_leftovers(job.dirs, job.product.id);
  BackendShared& shared = *job.shared;
  // Another process may have changed the installs since this one last looked, so the records and
  // the detected version are brought up to date under the lock. Without the signed road the job
  // works from the shared state as it stands.
  if (signed_channel) {
    const store::Manifest records = reload_records(shared, job.dirs, *setup_.clock);
    backend::store_detected_install(shared, job.product.id,
                                    job.services->installed_version_of(job.product, records));
  }
  const std::optional<backend::DetectedInstall> detected =
      backend::detected_install_of(shared, job.product.id);
  const std::optional<store::Record> record = record_of(shared, job.product.id);
  JobResult result = job.uninstall ? remove_app(job, detected, record, setup_, signed_channel)
                                   : install_app(job, detected, record, setup_, signed_channel);
  // Runs after success and failure alike, before the outcome is posted, so the window hears the
  // result with the download state already refreshed.
  job.services->publish_download_state(job.product, shared, job.dirs, job.platform,
                                       job.preferences.preferred_kinds);
  finish_job(shared, *job.services, job.product, job.dirs, setup_, signed_channel, job.control.get(),
             result.failed, std::move(result.text));
}

void InstallerJobWorkers::run_rollback_job(backend::RollbackJob job) {
  auto lock = take_job_lock(job, job.product.id);
  if (!lock) return;
  if (*lock) remove_rollback_leftovers(job.dirs, job.product.id);
  BackendShared& shared = *job.shared;
  // Needed before the restored record is put in: the save below writes the whole manifest, and
  // stale records in memory would overwrite newer ones on disk.
  reload_records(shared, job.dirs, *setup_.clock);
  JobResult result;
  auto restored = rollback_product(job.product, job.dirs, *job.control,
                                   backend::JobProgressReporter(job.shared, job.product.id), setup_);
  if (!restored) {
    result = {true, std::move(restored.error())};
  } else {
    // Checked before the records lock is taken, since it reads files and the registry.
    const auto warning =
        verify_managed_registration(job.dirs, job.product.id, restored->version, setup_.managed);
    // Lives until the end of this branch. It must be gone before finish_job, which copies the
    // records and would otherwise wait on a lock its own thread holds.
    auto records = shared.install_records.lock();
    records->insert_or_assign(job.product.id, *restored);
    // Stricter than install_app: a restored version that can't be saved to the manifest makes the
    // job fail, and the registration warning is then left out of the text.
    if (auto saved = store::save_installed_manifest(*records, store::installed_manifest_path(job.dirs));
        !saved) {
      result = {true, std::move(saved.error())};
    } else {
      result = {false, fmt::format("{}: previous version restored / تم استعادة الإصدار السابق",
                                   job.product.display_name)};
      if (!warning) result.text += "\n" + warning.error();
    }
  }
  finish_job(shared, *job.services, job.product, job.dirs, setup_, true, job.control.get(), result.failed,
             std::move(result.text));
}

// Updates the launcher itself. It has no install record to write, so it skips finish_job and
// clears the running mark and posts the outcome on its own.
void InstallerJobWorkers::run_self_update_job(backend::SelfUpdateJob job) {
  const std::string launcher_id = job.brand().launcher.id;
  auto lock = take_job_lock(job, launcher_id);
  if (!lock) return;
  BackendShared& shared = *job.shared;
  if (job.brand().runtime_catalog) reload_records(shared, job.dirs, *setup_.clock);
  backend::ThrottledJobProgress throttled(job.shared, launcher_id, *setup_.clock);
  const ProgressSink progress = [throttled](const backend::InstallProgress& stage) mutable {
    throttled(stage);
  };
  log::info(backend::kLogTarget, "self-update to {} started ({})", job.release.name,
            install_kind_debug_text(job.install_kind));
  // Starts out as success, so each branch below has to assign it; a branch that didn't would lead
  // straight to the restart.
  std::expected<void, std::string> updated;
  if (!job.agents) {
    updated = std::unexpected("secure connections aren't available on this system");
  } else if (!self_update_) {
    updated = std::unexpected("The launcher's own update isn't available in this build");
  } else {
    // Borrows shared, the control and launcher_id by pointer or reference, so neither it nor the
    // `wait` built on it may be kept after this block. Its progress posts straight to the window,
    // past the throttling.
    const OtherJobs others{.shared = &shared,
                           .control = job.control.get(),
                           .launcher_id = launcher_id,
                           .wait = self_update_wait_,
                           .limit = self_update_wait_limit_,
                           .progress =
                               [&shared, &launcher_id](const backend::InstallProgress& stage) {
                                 post_event(shared, backend::events::JobProgress{launcher_id, stage});
                               },
                           .display_name = [](std::string_view id) -> std::optional<std::string> {
                             const catalog::KnownProduct* product = catalog::known_product(id);
                             return product != nullptr ? std::optional(product->display_name) : std::nullopt;
                           }};
    // Handed over rather than called here, so the updater decides when to hold back, and other
    // products can go on installing until then.
    const SelfUpdateWait wait = [&others] { return wait_for_other_jobs(others); };
    updated = self_update_(job.install_kind, job.release, job.platform, *job.agents, job.dirs, *job.control,
                           progress, wait);
  }
  backend::clear_running_mark(shared, launcher_id, job.control.get());
  if (!updated) {
    // The wait may have succeeded before a later step failed. Left set, the flag would keep the
    // launcher in its restarting state although it goes on running.
    shared.restarting.store(false);
    backend::post_job_outcome(shared, launcher_id, true, std::move(updated.error()));
  } else if (install_dry_run_enabled(setup_.msi.child.environment)) {
    // A dry run counts as success but nothing was replaced and no restart follows, so the flag is
    // cleared here as well.
    shared.restarting.store(false);
    std::string text = fmt::format(
        "Dry run: the self-update to {} was downloaded and verified; stopped before the installer. Nothing "
        "was "
        "replaced.",
        job.release.name);
    log::info(backend::kLogTarget, "{}", text);
    backend::post_job_outcome(shared, launcher_id, false, std::move(text));
  } else {
    // No outcome follows: the launcher ends for the update script.
    log::info(backend::kLogTarget, "{}: job ended, done: restarting for the update to {}", launcher_id,
              job.release.name);
    post_event(shared, backend::events::RestartingForUpdate{});
  }
}

// Hands an app that is already installed over to the launcher's managed updates. None means
// success and a text is the reason for refusal. The lock is held to the end, so no install or
// removal can change the app in between.
std::optional<std::string> InstallerJobWorkers::adopt_installed_app(BackendShared& shared,
                                                                    const store::UserDirs& dirs,
                                                                    const catalog::Brand& brand,
                                                                    std::string_view product_id) {
  auto lock = lock_lifecycle(dirs.data);
  if (!lock) return std::move(lock.error());
  // The id has to be one of this brand's products before it is used to build a file name or a
  // registry key.
  const bool known =
      std::ranges::any_of(brand.products, [&](const auto& row) { return row.id == product_id; });
  if (!known) return "Unknown product identifier";
  const std::optional<backend::DetectedInstall> detected = backend::detected_install_of(shared, product_id);
  if (!detected) return "This app is not installed";
  // The registration stores a version, so an install whose version couldn't be read has nothing to
  // record.
  if (!detected->version) return "The installed version is unavailable; adoption was refused";
  if (auto recorded =
          record_managed_registration(dirs, product_id, detected->version->to_string(), setup_.managed);
      !recorded)
    return std::move(recorded.error());
  // Consent comes after the registration, so it isn't stored for an app whose registration failed.
  // If consent itself can't be saved, the registration stays and adoption can be tried again.
  if (auto consent = store::set_managed_auto_update_consent(dirs.data, product_id); !consent)
    return std::move(consent.error());
  return std::nullopt;
}

std::optional<std::string> InstallerJobWorkers::open_installed_app(const catalog::KnownProduct& product,
                                                                   const backend::DetectedInstall& installed,
                                                                   const store::UserDirs& dirs) {
  // The install:: prefix reaches the free function; the bare name would find this member first.
  // reveal_in_explorer below does the same.
  auto opened = install::open_installed_app(product, installed, dirs, setup_.msi.child);
  if (!opened) return std::move(opened.error());
  return std::nullopt;
}

std::optional<std::string> InstallerJobWorkers::reveal_in_explorer(const fs::path& path) {
  auto revealed = install::reveal_in_explorer(path, setup_.msi.child);
  if (!revealed) return std::move(revealed.error());
  return std::nullopt;
}

// Brings the records in line with what is really installed and returns the ids of the products
// that changed. An empty list can also mean that nothing was looked at, because the lock was taken
// or the channel isn't signed.
std::vector<std::string> InstallerJobWorkers::reconcile_installed_apps(BackendShared& shared,
                                                                       const store::UserDirs& dirs) {
  if (!setup_.signed_channel()) return {};
  // Declared before the file lock, so it is released after it. A job waiting at the gate then
  // finds the file lock already free and isn't refused as busy.
  const std::scoped_lock gate(lifecycle_gate());
  // A running app operation reconciles its app when it ends.
  const auto lock = take_lifecycle_lock(dirs.data);
  if (!lock) return {};
  reload_records(shared, dirs, *setup_.clock);
  // Reconciling one app touches no other app's rollback folder.
  const RollbackFolders folders(dirs);
  std::vector<std::string> changed;
  for (const catalog::KnownProduct& product : setup_.brand().products) {
    if (reconcile_installed_app(shared, product, dirs, setup_, folders).any()) changed.push_back(product.id);
  }
  return changed;
}

}  // namespace vakro::install
