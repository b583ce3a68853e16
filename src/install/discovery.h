#pragma once
// Which of the suite's apps are installed, also when the launcher did not
// install them: the maker's Windows Installer registrations in the
// Uninstall keys, the executable of each through App Paths or else the
// install folder and the Program Files folders, and the registered version.
// It only reads the registry and the file system, keeps no state and fails
// nowhere: whatever cannot be read is passed over. Any thread.
//
// Paths the registry or the environment give that are not absolute are
// passed over too: they would be taken against the launcher's working
// folder, and "Open" must never start whatever lies there.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "backend/messages.h"
#include "catalog/brand.h"
#include "catalog/va_version.h"
#include "platform/environment.h"
#include "platform/registry.h"

namespace vakro::install {

inline constexpr std::string_view kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr std::string_view kAppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

// Where discovery looks. The defaults are this machine's: the registry
// stand-in, the environment as a Windows program sees it, local application
// data, and the signed-channel flag of the catalogue record in force.
struct DiscoveryContext {
  const platform::Registry* registry = nullptr;  // none: platform::machine_registry()
  platform::EnvironmentLookup environment{};     // empty: the process's, through the Windows view
  std::optional<std::filesystem::path> local_app_data = default_local_app_data();
  bool signed_channel = catalog::current_brand().runtime_catalog;

  [[nodiscard]] const platform::Registry& registry_in_use() const;
  [[nodiscard]] std::optional<std::string> variable(std::string_view name) const;
  [[nodiscard]] static std::optional<std::filesystem::path> default_local_app_data();
};

// One registration of the product.
struct UninstallEntry {
  std::string key_name;  // the Uninstall subkey: a Windows Installer product code
  std::optional<std::filesystem::path> executable{};
  std::optional<catalog::SemanticVersion> version{};

  bool operator==(const UninstallEntry&) const = default;
};

// Publisher "Vakro" or the maker's full company name, exactly.
[[nodiscard]] bool is_maker_publisher(std::string_view publisher);

// Letters and digits of any script, "-" and "_"; everything else dropped.
[[nodiscard]] std::string reduce_to_name_characters(std::string_view text);

// The id, the install names, then with the signed-channel flag the display
// name and the legacy names reduced to name characters, each added once.
[[nodiscard]] std::vector<std::string> executable_names(const catalog::KnownProduct& product,
                                                        bool signed_channel);
[[nodiscard]] std::vector<std::string> executable_names(const catalog::KnownProduct& product);

// ProgramW6432, ProgramFiles and ProgramFiles(x86) when set to an absolute
// path, then, with the signed-channel flag, local application data joined
// with "Programs". Duplicates stay.
[[nodiscard]] std::vector<std::filesystem::path> program_files_roots(const DiscoveryContext& context = {});

// The install folder, then under each root the display name and each
// legacy name; in each folder every executable name with ".exe".
[[nodiscard]] std::vector<std::filesystem::path> candidate_executables(
    const std::optional<std::filesystem::path>& install_folder,
    const std::vector<std::filesystem::path>& roots, const catalog::KnownProduct& product,
    bool signed_channel);

// A path whose status, links followed, shows a regular file.
[[nodiscard]] bool is_ordinary_file(const std::filesystem::path& path);

// Every registration in discovery order: HKEY_LOCAL_MACHINE 64-bit, then
// 32-bit, then HKEY_CURRENT_USER, each in enumeration order; a key name
// found before is passed over. Entries without an executable are listed.
[[nodiscard]] std::vector<UninstallEntry> discover_uninstall_entries(const catalog::KnownProduct& product,
                                                                     const DiscoveryContext& context = {});

// The first registration whose executable is an ordinary file, as a copy
// installed by Windows Installer whose identity is the key name.
//
// Its version is the registered DisplayVersion, except on the signed road
// when the program names the channel's build: Windows Installer registers
// the app's own version X.Y.Z, while the program's file version X.Y.Z.R
// carries the packaging revision R (1 to 99) too, and the channel numbers
// that build X.Y.(Z * 100 + R). So a copy of the build on offer reads as
// that build, not as an older one.
[[nodiscard]] std::optional<backend::DetectedInstall> find_installed_copy(
    const catalog::KnownProduct& product, const DiscoveryContext& context = {});

// What the system says of a product: the copy find_installed_copy finds,
// and whether its version names the channel's build or only the version
// Windows Installer registered.
struct SystemCopy {
  backend::DetectedInstall install;
  bool names_build = false;
};
[[nodiscard]] std::optional<SystemCopy> find_system_copy(const catalog::KnownProduct& product,
                                                         const DiscoveryContext& context = {});

// On the signed road: whether a version the launcher recorded (an install
// record's, a kept build's) names the copy the system has. The same version
// does; when the system names no build, so does any build of the registered
// version (1.0.4 of 1.0.0). A copy without a version contradicts nothing;
// a recorded text that is no version names nothing.
[[nodiscard]] bool recorded_version_matches(std::string_view recorded, const SystemCopy& copy);

}  // namespace vakro::install
