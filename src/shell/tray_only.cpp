/*
 * Keeps the launcher running without a window by making passes of its own on the GUI context. Each
 * pass runs the tray pump between begin_pass and end_pass, saves settings that changed, and then
 * either returns to the caller or sleeps. The sleep lasts until a wake or the shortest repaint
 * delay asked for during the pass.
 */
#include "shell/tray_only.h"

#include <algorithm>
#include <thread>

#include "base/log.h"
#include "settings/persisted_state.h"
#include "shell/logging.h"
#include "shell/tray.h"
#include "ui/toolkit/persisted_state_file.h"

namespace vakro::shell {

TrayOnlyWaits TrayOnlyWaits::real() {
  TrayOnlyWaits waits;
  waits.wait = [](WakeReceiver& wake, std::optional<std::chrono::nanoseconds> timeout) {
    if (!timeout) return wake.wait(std::nullopt);
    const auto now = std::chrono::steady_clock::now();
    // Adding a huge timeout to now would overflow the clock, so such a wait gets no deadline at
    // all.
    if (*timeout > std::chrono::steady_clock::time_point::max() - now) return wake.wait(std::nullopt);
    return wake.wait(now + *timeout);
  };
  waits.sleep = [](std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); };
  return waits;
}

void save_settings_file(const std::filesystem::path& file, const settings::Settings& current) {
  ui::PersistedStateFile stored = ui::PersistedStateFile::open(file, kSettingsFileTarget);
  settings::save_settings_value(stored.state(), current);
  if (auto saved = stored.save(); !saved)
    log::warn(kShellTarget, "couldn't save the settings: {}", saved.error());
}

bool run_tray_only(LauncherState& state, WakeReceiver& wake, const TrayOnlyWaits& waits) {
  log::debug(kShellTarget, "no window: carrying on in the tray");
  settings::Settings snapshot = state.app.settings;
  auto last_pass = std::chrono::steady_clock::now();
  for (;;) {
    (void)state.repaints->take_all();
    const auto now = std::chrono::steady_clock::now();
    // At least a millisecond, so the first pass, which starts right after last_pass was set, does
    // not report a step of nearly zero.
    const double delta = std::max(1e-3, std::chrono::duration<double>(now - last_pass).count());
    last_pass = now;
    ui::RawInput input;
    state.gui->begin_pass(input, delta);
    const std::vector<WindowAction> actions = pump_tray(state, *state.gui);
    (void)state.gui->end_pass();
    (void)state.gui->take_window_commands();

    const bool quit = std::ranges::find(actions, WindowAction::Quit) != actions.end();
    // Comes before both returns, so a change made in the pass that quits or reopens the window is
    // still written.
    if (state.app.settings != snapshot) {
      if (state.settings_file) save_settings_file(*state.settings_file, state.app.settings);
      snapshot = state.app.settings;
    }
    if (quit) return false;
    // Show and Toggle mean the same here: with no window to hide, both open one.
    if (!actions.empty()) return true;

    const auto delays = state.repaints->take_all();
    if (!delays.empty()) {
      const auto shortest = *std::ranges::min_element(delays);
      // Without senders the wait returns at once; the sleep keeps the loop from spinning.
      if (waits.wait(wake, shortest) == WakeResult::NoSender) waits.sleep(shortest);
    } else if (waits.wait(wake, std::nullopt) == WakeResult::NoSender) {
      // No repaint is due and nobody is left to send a wake, so waiting again could never end.
      return false;
    }
  }
}

}  // namespace vakro::shell
