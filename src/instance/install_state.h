#pragma once
// What the launcher knows of its own copy and of an update of itself in
// flight: how this copy is installed, the acknowledgement at the next start
// of an update its helper installed ("pending-self.json" becomes the
// launcher's installed record and rollback revision), the version update
// decisions use, whether the update helper still runs ("self-update.lock"),
// the marker of an applied release ("self-update.txt"), the helper's failure
// report ("self-update-failed.txt", read once and deleted) and the
// self-update log that launcher and helper both append to.
//
// Nothing here fails to its caller: problems become none, false or a
// warning record (target kSelfUpdateTarget). Any thread; the first calls
// come from the main thread at start-up, later ones from the update check
// and the dispatcher.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "backend/launcher_install.h"
#include "backend/update_failure_report.h"
#include "catalog/brand.h"
#include "catalog/release.h"
#include "catalog/va_version.h"
#include "install/discovery.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "store/user_dirs.h"

namespace vakro::instance {

inline constexpr std::string_view kSelfUpdateTarget = "brusvorn_launcher_native::self_update";

inline constexpr std::string_view kSelfUpdateLockFile = "self-update.lock";
inline constexpr std::string_view kSelfUpdateMarkerFile = "self-update.txt";
inline constexpr std::string_view kSelfUpdateFailureFile = "self-update-failed.txt";
inline constexpr std::string_view kPortableMarkerFile = "portable.txt";
inline constexpr std::string_view kOperationLockFile = "lifecycle.lock";
inline constexpr std::string_view kInstallDirKey = "Software\\Vakro\\VeZuzorari";

inline constexpr std::uint64_t kMaxPendingBytes = 1'048'576;
inline constexpr std::uint64_t kMaxFailureReportBytes = 65'536;
inline constexpr std::int64_t kMarkerWindowSeconds = 86'400;

// Where this Part reads the machine from. The defaults are this process's.
struct InstallStateSources {
  // The running program, local application data and the temporary folder;
  // also how the user folders resolve.
  store::FolderSources folders{};
  // The registry (also that of "InstallDir"), environment and folders that
  // find the copy the machine shows as installed.
  install::DiscoveryContext discovery{};
  platform::EnvironmentLookup environment = platform::process_environment();
  const platform::Clock* clock = &platform::system_clock();
  std::function<const catalog::Brand&()> brand = catalog::current_brand;
  std::function<std::uint32_t()> process_id = default_process_id;

  static std::uint32_t default_process_id();
};

// Settles an update staged for this copy (signed channel only), then
// decides how this copy is installed.
[[nodiscard]] std::optional<backend::LauncherInstallState> load_launcher_install_state(
    const InstallStateSources& sources = {});

// The override, else (signed channel) the installed version or the build
// version; without the signed channel, the package version.
[[nodiscard]] catalog::SemanticVersion current_launcher_version(const InstallStateSources& sources = {});
[[nodiscard]] std::optional<catalog::SemanticVersion> installed_launcher_version(
    const InstallStateSources& sources = {});

// "self-update.txt" names the offered tag and is less than a day old.
[[nodiscard]] bool read_self_update_marker(const std::filesystem::path& data_root,
                                           const catalog::Release& offered,
                                           const platform::Clock& clock = platform::system_clock());

// Reads, deletes and logs the helper's failure report.
[[nodiscard]] std::optional<backend::UpdateFailureReport> take_self_update_failure(
    const store::UserDirs& dirs, const InstallStateSources& sources = {});

// The update helper holds "self-update.lock" (signed channel only).
[[nodiscard]] bool self_update_running(const InstallStateSources& sources = {});

void note_self_update(std::string_view text, const InstallStateSources& sources = {});
// One launcher line: "unix {seconds} launcher {pid}: {text}".
void append_self_update_log(const store::UserDirs& dirs, std::string_view text,
                            const InstallStateSources& sources = {});

[[nodiscard]] std::filesystem::path self_update_log_path(const std::filesystem::path& data_root);
[[nodiscard]] std::filesystem::path self_update_msi_log_path(const std::filesystem::path& data_root);

[[nodiscard]] std::filesystem::path install_kind_path(const backend::LauncherInstallState& state);

// The sibling "VakroLauncher.exe" of a command-line companion
// ("vezuzorari-cli" in any letter case) when it is there.
[[nodiscard]] std::filesystem::path prefer_gui_executable(const std::filesystem::path& path);

}  // namespace vakro::instance
