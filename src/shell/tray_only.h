#pragma once
// Carrying on in the tray while no window exists: passes of the tray pump
// on the main GUI context, the settings saved into the window host's
// persisted-state file, and sleeps on the wake channel between passes.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "settings/settings.h"
#include "shell/launcher_state.h"
#include "shell/wake.h"

namespace vakro::shell {

inline constexpr std::string_view kSettingsFileTarget = "VakroLauncher::settings_file";

// How the loop waits; tests record the waits instead.
struct TrayOnlyWaits {
  // Waits for a wake until the timeout passes (none: for ever).
  std::function<WakeResult(WakeReceiver&, std::optional<std::chrono::nanoseconds>)> wait;
  std::function<void(std::chrono::nanoseconds)> sleep;
  static TrayOnlyWaits real();
};

// True: open the window again; false: quit.
[[nodiscard]] bool run_tray_only(LauncherState& state, WakeReceiver& wake,
                                 const TrayOnlyWaits& waits = TrayOnlyWaits::real());

// Replaces the "settings" entry of the persisted-state file, keeping the
// other entries as they stand. A file that cannot be read or parsed is kept
// beside it as "<name>.rejected" before it is replaced.
void save_settings_file(const std::filesystem::path& file, const settings::Settings& settings);

}  // namespace vakro::shell
