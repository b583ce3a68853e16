/*
 * Works out how the running launcher copy is installed and which version it counts as, and keeps
 * the small files that a self-update leaves in the data folder. At start-up
 * load_launcher_install_state resolves the running program, settles a staged update if there is
 * one, and only then decides the install kind. The remaining functions answer separate questions
 * from the marker, the lock, the failure report and the log. State lives on disk and in the
 * registry, not in memory, so the order of file writes and deletions is what makes a repeated call
 * work.
 */
#include "instance/install_state.h"

#include <charconv>
#include <limits>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/log.h"
#include "base/split.h"
#include "base/unicode.h"
#include "catalog/launcher_identity.h"
#include "install/registry_text.h"
#include "install/rollback_history.h"
#include "install/self_update_staging.h"
#include "platform/append_file.h"
#include "platform/bounded_read.h"
#include "platform/file_lock.h"
#include "platform/private_files.h"
#include "platform/process.h"
#include "store/installed_manifest.h"

namespace vakro::instance {
namespace {

namespace fs = std::filesystem;
using backend::LauncherInstallState;
namespace kinds = backend::install_kind;

constexpr std::string_view kAcknowledgeWarning = "Could not acknowledge the deferred launcher update: {}";

// Inspectable with links followed, and no folder: a file, or a link to one.
bool is_present_non_folder(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

// A path that can't be resolved is returned as given, so a folder that no longer exists can still
// be compared and simply fails to match.
fs::path canonical_or_same(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  return error ? path : canonical;
}

// None when the sources carry no lookup function or the lookup has no answer. Otherwise links are
// resolved where possible, so the later folder checks look beside the real file.
std::optional<fs::path> running_program(const InstallStateSources& sources) {
  if (!sources.folders.executable_path) return std::nullopt;
  auto path = sources.folders.executable_path();
  if (!path) return std::nullopt;
  return canonical_or_same(*path);
}

void warn_acknowledgement(std::string_view text) {
  log::warn(kSelfUpdateTarget, kAcknowledgeWarning, text);
}

// Settles an update the helper installed for this very executable. Every
// failure leaves "pending-self.json" for the next call.
void acknowledge_pending_update(const fs::path& executable, const InstallStateSources& sources) {
  // The steps run from cheap reads to checks and then to writes. Nothing is changed until the
  // installed version, the executable path and the saved installer all agree with the staged
  // record.
  const catalog::KnownProduct& launcher = sources.brand().launcher;
  const auto installed = install::find_installed_copy(launcher, sources.discovery);
  if (!installed) return;
  const auto dirs = store::resolve_user_dirs(sources.folders);
  if (!dirs) return;
  const auto folder = install::product_rollback_dir(*dirs, launcher.id);
  if (!folder) return warn_acknowledgement(folder.error());
  const fs::path pending_path = *folder / install::kPendingSelfUpdateFile;

  std::error_code error;
  // symlink_status looks at the entry itself, so a link shows up as a link here instead of as its
  // target.
  const fs::file_status own = fs::symlink_status(pending_path, error);
  if (error || !fs::exists(own)) {
    // A missing file is the ordinary case of no update waiting and stays silent; other errors are
    // worth a warning.
    if (error && error != std::errc::no_such_file_or_directory) warn_acknowledgement(error.message());
    return;
  }
  if (fs::is_symlink(own) || fs::is_directory(own))
    return warn_acknowledgement("Unsafe pending update metadata");
  const auto bytes =
      platform::read_bounded(pending_path, {.max_bytes = kMaxPendingBytes, .refuse_link = true});
  if (!bytes) {
    // The entry can change between the status check above and this read, so the same three
    // conditions are caught again here and get the same text.
    if (bytes.error() == std::errc::file_too_large || bytes.error() == std::errc::is_a_directory ||
        bytes.error() == std::errc::too_many_symbolic_link_levels) {
      return warn_acknowledgement("Unsafe pending update metadata");
    }
    return warn_acknowledgement(bytes.error().message());
  }
  const auto staged = install::parse_pending_self_update(*bytes);
  if (!staged) return warn_acknowledgement(staged.error().to_string());

  // Done only once the machine shows the staged version as installed.
  if (!installed->version || !staged->release.version || *installed->version != *staged->release.version)
    return;

  // Both paths must resolve before they are compared. Unlike canonical_or_same there is no
  // fallback to the raw path, because recording an update for the wrong copy would be worse than
  // waiting for the next call.
  const fs::path own_path = fs::canonical(executable, error);
  if (error) return warn_acknowledgement(error.message());
  const fs::path staged_path = fs::canonical(staged->record.path, error);
  if (error) return warn_acknowledgement(error.message());
  if (own_path != staged_path) return;  // staged for another copy

  const auto kept = install::saved_artifact_path(*dirs, launcher.id, staged->asset);
  if (!kept) return warn_acknowledgement(kept.error());
  // The saved installer is checked against the staged asset before it is recorded, so the rollback
  // history does not gain an entry for a file that is missing or differs.
  if (const auto verified = install::verify_saved_artifact(staged->asset, *kept); !verified) {
    return warn_acknowledgement(verified.error());
  }

  // An app job may be saving installed.json under the operation lock right
  // now; writing beside it would lose one of the two entries. When it is
  // busy the next call settles the update.
  auto operation = platform::FileLock::try_acquire(dirs->data / kOperationLockFile);
  if (!operation) {
    // A busy lock is expected and passes silently; other lock errors are logged. The lock object
    // lives to the end of the function, so it covers the history, the manifest and the removal
    // below.
    if (!platform::is_lock_busy(operation.error())) warn_acknowledgement(operation.error().message());
    return;
  }
  if (const auto recorded = install::record_rollback_artifact(*dirs, launcher.id, staged->release,
                                                              staged->asset, staged->kind, staged->record);
      !recorded) {
    return warn_acknowledgement(recorded.error());
  }
  const fs::path manifest_path = store::installed_manifest_path(*dirs);
  // Loaded only after the lock is taken, so entries saved by another job just before are kept.
  // Only the launcher's own entry is replaced.
  store::Manifest manifest = store::load_installed_manifest(manifest_path, *sources.clock);
  manifest[launcher.id] = staged->record;
  if (const auto saved = store::save_installed_manifest(manifest, manifest_path); !saved) {
    return warn_acknowledgement(saved.error());
  }
  // This comes last on purpose: if recording or saving fails, the pending file is still there and
  // the whole sequence is tried again. fs::remove returns false without an error when there was
  // nothing to delete, which is why "not found" is supplied by hand.
  if (!fs::remove(pending_path, error) || error) warn_acknowledgement(error ? error.message() : "not found");
}

// A missing key, a missing value and a value of only white space all give none, so an empty path
// never joins the candidates.
std::optional<fs::path> registered_install_dir(const InstallStateSources& sources) {
  const auto key = sources.discovery.registry_in_use().open_key(platform::kCurrentUser, kInstallDirKey);
  if (!key) return std::nullopt;
  const auto text = install::read_registry_text(*key, "InstallDir");
  if (!text) return std::nullopt;
  const std::string_view trimmed = unicode::trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return fs::path(std::string(trimmed));
}

// The marker file beside the program decides first, so a folder holding it counts as portable even
// if it is also the registered folder. Without a marker the folder must equal a known install
// folder. If nothing matches the result is none.
std::optional<LauncherInstallState> decide_install_kind(const fs::path& executable,
                                                        const InstallStateSources& sources) {
  if (!executable.has_parent_path()) return std::nullopt;
  const fs::path folder = executable.parent_path();
  std::optional<LauncherInstallState> state;
  if (is_present_non_folder(folder / kPortableMarkerFile)) {
    state = LauncherInstallState{.kind = kinds::Portable{}, .path = prefer_gui_executable(executable)};
  } else {
    std::vector<fs::path> candidates;
    if (auto registered = registered_install_dir(sources)) candidates.push_back(std::move(*registered));
    if (sources.folders.local_app_data) {
      if (auto local = sources.folders.local_app_data()) {
        candidates.push_back(*local / "Programs" / sources.brand().launcher.display_name);
      }
    }
    // Both sides of the comparison are resolved the same way, so an install folder reached through
    // a link still matches.
    const fs::path own_folder = canonical_or_same(folder);
    for (const fs::path& candidate : candidates) {
      if (canonical_or_same(candidate) == own_folder) {
        state = LauncherInstallState{.kind = kinds::Msi{}, .path = prefer_gui_executable(executable)};
        break;
      }
    }
  }
  // Applies only to a copy already found to be portable and changes only the kind; the path stays.
  // A copy of unknown kind stays none even with the variable set to "1".
  if (state && std::holds_alternative<kinds::Portable>(state->kind) &&
      sources.environment("VEZUZORARI_INSTALL_DRY_RUN") == "1") {
    state->kind = kinds::Msi{};
    log::info(kSelfUpdateTarget, "dry run: this portable copy follows the MSI self-update path");
  }
  return state;
}

// A clock set before 1970 reads as 0, so written times are not negative.
std::int64_t unix_now(const platform::Clock& clock) {
  const std::int64_t now = clock.unix_seconds();
  return now < 0 ? 0 : now;
}

}  // namespace

std::uint32_t InstallStateSources::default_process_id() {
  return platform::current_process_id();
}

std::optional<LauncherInstallState> load_launcher_install_state(const InstallStateSources& sources) {
  const auto executable = running_program(sources);
  if (!executable) return std::nullopt;
  // Runs before the kind is decided, but its outcome is not consulted: a failed acknowledgement
  // leaves a warning and the state is still returned.
  if (sources.brand().runtime_catalog) acknowledge_pending_update(*executable, sources);
  return decide_install_kind(*executable, sources);
}

fs::path prefer_gui_executable(const fs::path& path) {
  const std::string stem = path.filename() == ".." ? std::string() : path.stem().string();
  // The length test settles the mismatch cheaply: "vezuzorari-cli" has 14 characters. The stem
  // leaves out the extension, so "VEZUZORARI-CLI.exe" qualifies while "vezuzorari-cli2.exe", with
  // a stem of 15, is returned unchanged.
  if (stem.size() != 14 || !equals_ignoring_ascii_case(stem, "vezuzorari-cli")) return path;
  fs::path sibling = path.parent_path() / "VakroLauncher.exe";
  return is_present_non_folder(sibling) ? sibling : path;
}

fs::path install_kind_path(const LauncherInstallState& state) {
  return state.path;
}

catalog::SemanticVersion current_launcher_version(const InstallStateSources& sources) {
  // The override is tried first. If it is not valid UTF-8 or doesn't parse as a version it is
  // ignored, and the choice goes on as if it were unset.
  if (const auto pretend = sources.environment("BRUSVORN_LAUNCHER_PRETEND_VERSION")) {
    if (unicode::is_valid_utf8(*pretend)) {
      if (auto version = catalog::parse_version_tag(*pretend)) return *version;
    }
  }
  if (!sources.brand().runtime_catalog) {
    return catalog::parse_version_tag(catalog::kLauncherPackageVersion).value_or(catalog::SemanticVersion{});
  }
  if (auto installed = installed_launcher_version(sources)) return *installed;
  // Reached when no installed version is found. Should the built-in text fail to parse as well, a
  // default-constructed version is returned, so callers get a value in every case.
  return catalog::parse_version_tag(catalog::kLauncherBuildVersion).value_or(catalog::SemanticVersion{});
}

std::optional<catalog::SemanticVersion> installed_launcher_version(const InstallStateSources& sources) {
  const catalog::KnownProduct& launcher = sources.brand().launcher;
  // A copy found without a version isn't enough; the search then goes on to the launcher's own
  // manifest.
  if (const auto copy = install::find_installed_copy(launcher, sources.discovery); copy && copy->version) {
    return copy->version;
  }
  std::optional<fs::path> running;
  // An AppImage runs from a temporary mount, so the executable path would point inside it. The
  // runtime puts the path of the image file itself in APPIMAGE, and that is the path to compare
  // with the manifest entry.
  if (const auto image = sources.environment("APPIMAGE")) {
    running = fs::path(*image);
  } else if (sources.folders.executable_path) {
    running = sources.folders.executable_path();
  }
  const auto dirs = store::resolve_user_dirs(sources.folders);
  if (!dirs) return std::nullopt;
  const store::Manifest manifest =
      store::load_installed_manifest(store::installed_manifest_path(*dirs), *sources.clock);
  const auto entry = manifest.find(launcher.id);
  if (entry == manifest.end() || !is_present_non_folder(entry->second.path)) return std::nullopt;
  const auto canonical = [](const std::optional<fs::path>& path) -> std::optional<fs::path> {
    if (!path) return std::nullopt;
    std::error_code error;
    fs::path result = fs::canonical(*path, error);
    return error ? std::nullopt : std::optional(result);
  };
  // The manifest may describe another copy of the launcher, whose version says nothing about this
  // one. Its version is used only when its path and the running program resolve alike.
  if (canonical(entry->second.path) != canonical(running)) return std::nullopt;
  return catalog::parse_version_tag(entry->second.version);
}

bool read_self_update_marker(const fs::path& data_root, const catalog::Release& offered,
                             const platform::Clock& clock) {
  // The expected text is the tag on the first line and Unix seconds on the second, as written by
  // the self-update job. An unreadable file or one over 64 KiB counts as no marker.
  const auto text = platform::read_bounded(data_root / kSelfUpdateMarkerFile, {.max_bytes = 65'536});
  if (!text) return false;
  std::vector<std::string_view> lines = split_keep_empty(*text, '\n');
  for (std::string_view& line : lines) {
    // Accepts Windows line endings too; a leftover carriage return would break both the tag
    // comparison and the number check.
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  if (lines.size() < 2) return false;
  std::string_view digits = lines[1];
  // std::from_chars doesn't accept a leading plus sign, so it is taken off first.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t marked = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), marked);
  // The whole line must be the number: "1700000000x" is refused because parsing stops before the
  // end. A value too large for 64 bits is refused through the error code.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return false;
  if (lines[0] != offered.tag) return false;
  // now - marked, which may not fit: a difference too large counts as old,
  // a marker in the future stays fresh.
  std::int64_t age = 0;
  if (__builtin_sub_overflow(unix_now(clock), marked, &age)) return false;
  // With the clock at 100000, a marker of 13601 is 86399 seconds old and counts, while 13600 gives
  // exactly 86400 and doesn't.
  return age < kMarkerWindowSeconds;
}

std::optional<backend::UpdateFailureReport> take_self_update_failure(const store::UserDirs& dirs,
                                                                     const InstallStateSources& sources) {
  const fs::path path = dirs.data / kSelfUpdateFailureFile;
  std::error_code error;
  const fs::file_status own = fs::symlink_status(path, error);
  if (error || !fs::exists(own)) return std::nullopt;
  std::optional<std::string> text;
  if (!fs::is_symlink(own) && !fs::is_directory(own)) {
    if (auto read =
            platform::read_bounded(path, {.max_bytes = kMaxFailureReportBytes, .refuse_link = true})) {
      text = std::move(*read);
    }
  }
  // Deleted before parsing and even when it couldn't be read, so a damaged report isn't met again
  // at each start. For a link, the link goes and its target stays.
  fs::remove(path, error);
  if (!text) return std::nullopt;
  auto report = backend::parse_update_failure_report(*text);
  if (!report) return std::nullopt;
  append_self_update_log(
      dirs,
      fmt::format("reported to the user: {} ({})", backend::format_update_failure(*report), report->reason),
      sources);
  return report;
}

bool self_update_running(const InstallStateSources& sources) {
  // Only the signed path hands this lock file to the helper script, so without that channel the
  // answer is false before the folders are even resolved.
  if (!sources.brand().runtime_catalog) return false;
  const auto dirs = store::resolve_user_dirs(sources.folders);
  if (!dirs) return false;
  return platform::lock_held_elsewhere(dirs->data / kSelfUpdateLockFile);
}

void note_self_update(std::string_view text, const InstallStateSources& sources) {
  // append_self_update_log also writes the ordinary log record, so the text is logged once on
  // either path. Without user folders only the log record remains.
  if (const auto dirs = store::resolve_user_dirs(sources.folders))
    return append_self_update_log(*dirs, text, sources);
  log::info(kSelfUpdateTarget, "self-update: {}", text);
}

void append_self_update_log(const store::UserDirs& dirs, std::string_view text,
                            const InstallStateSources& sources) {
  // The log record comes first, so the text is kept there even if the file can't be written. Both
  // file results are dropped deliberately: a log problem must not stop an update. A line looks
  // like "unix 1700000000 launcher 4242: download verified; replacing this copy".
  log::info(kSelfUpdateTarget, "self-update: {}", text);
  const fs::path path = self_update_log_path(dirs.data);
  (void)platform::create_private_folders(path.parent_path());
  (void)platform::append_to_file(
      path, fmt::format("unix {} launcher {}: {}\n", unix_now(*sources.clock), sources.process_id(), text));
}

fs::path self_update_log_path(const fs::path& data_root) {
  return data_root / "logs" / "self-update.log";
}

// Separate from the log above because Windows Installer writes this one itself; the path is passed
// to it on its command line.
fs::path self_update_msi_log_path(const fs::path& data_root) {
  return data_root / "logs" / "self-update-msi.log";
}

}  // namespace vakro::instance
