#pragma once
// The window state's side of the tray menu: the entries of the installed
// apps and the badge that the shell turns into its menu, and the tray's
// actions on apps. Nothing is kept between passes: entries and badge are
// recomputed from the app rows and the pump's view context. Main thread, in
// the shell's tray pump.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

inline constexpr std::string_view kTrayLogTarget = "va_shell::tray_state";

// One installed app in the tray menu.
struct TrayEntry {
  std::string id;
  std::string name;
  std::string version;                // the installed version as the menu shows it
  std::optional<std::string> update;  // the label of the update on offer
  bool busy = false;                  // an operation runs for the app

  bool operator==(const TrayEntry&) const = default;
};

// The installed apps in row order, the launcher's own row left out.
[[nodiscard]] std::vector<TrayEntry> tray_entries(const ViewContext& world, const LauncherApp& app);
// The updatable apps, plus the launcher's own update when it can update itself now.
[[nodiscard]] std::uint64_t tray_badge_count(const ViewContext& world, const LauncherApp& app);

void tray_open_app(const ViewContext& world, LauncherApp& app, std::string_view id);
void tray_update_app(const ViewContext& world, LauncherApp& app, std::string_view id);
// Opens the removal confirmation; the shell then shows the window.
void tray_remove_app(LauncherApp& app, std::string_view id);
void tray_update_all(const ViewContext& world, LauncherApp& app);

}  // namespace vakro::ui::state
