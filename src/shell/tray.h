#pragma once
// The tray: the menu model and its native menu, the icon's and the menu's
// handlers (on the tray's thread), the exit watchdog, and the pump that
// runs first in every pass of the window and of the tray-only loop.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "shell/launcher_state.h"
#include "shell/process_end.h"
#include "text/language.h"
#include "ui/context/gui_frame_context.h"
#include "ui/toolkit/font_record.h"

namespace vakro::shell {

using ui::GuiFrameContext;

inline constexpr std::string_view kTrayTarget = "VakroLauncher::tray";

enum class WindowAction : std::uint8_t { Toggle = 0, Show = 1, Quit = 2 };

namespace menu_items {
struct Action {
  TrayAction action;
  std::string label;
  bool enabled = true;
  bool operator==(const Action&) const = default;
};
struct Submenu {
  std::string title;
  std::vector<Action> items;
  bool operator==(const Submenu&) const = default;
};
struct Separator {
  bool operator==(const Separator&) const = default;
};
}  // namespace menu_items
using TrayMenuItem = std::variant<menu_items::Action, menu_items::Submenu, menu_items::Separator>;

[[nodiscard]] std::vector<TrayMenuItem> build_tray_menu_model(
    const std::vector<ui::state::TrayEntry>& entries, std::uint64_t badge, const text::Language& language);
// On success the menu map describes the new menu.
[[nodiscard]] std::expected<platform::TrayMenu, std::string> build_native_tray_menu(
    const std::vector<TrayMenuItem>& model, MenuMap& map);

// The 64 × 64 icon, decoded.
[[nodiscard]] std::expected<platform::RgbaImage, std::string> tray_icon_picture();
// The 256 × 256 window icon, decoded.
[[nodiscard]] std::expected<platform::RgbaImage, std::string> window_icon_picture();

// Creates the icon with its first menu and stores the tray objects.
[[nodiscard]] std::expected<void, std::string> create_tray(LauncherState& state,
                                                           const std::shared_ptr<ContextSlot>& slot);

void on_tray_icon_event(Channel<TrayMessage>& channel, ContextSlot& slot);
// The icon went or came back (on the tray's thread): logged, and the next
// pass sees it.
void on_tray_presence_changed(bool present, std::string_view cause, ContextSlot& slot);
using ExitWatchdogStarter = std::function<void(std::shared_ptr<ContextSlot>)>;
// Starts tray_exit_watchdog on a thread of its own.
void start_tray_exit_watchdog(std::shared_ptr<ContextSlot> slot);
void on_tray_menu_event(std::int32_t id, Channel<TrayMessage>& channel, MenuMap& map,
                        const std::shared_ptr<ContextSlot>& slot, const ExitWatchdogStarter& start_watchdog);
// After 2 s, ends the process unless the pump took the exit.
void tray_exit_watchdog(const std::shared_ptr<ContextSlot>& slot, const Sleep& sleep);

// Whether no launcher update and no app job runs.
[[nodiscard]] bool launcher_idle(const ui::state::LauncherApp& app);

// Also notes in the shell flags whether the tray's icon is shown.
[[nodiscard]] std::vector<WindowAction> pump_tray(LauncherState& state, ui::GuiContext& gui);

}  // namespace vakro::shell
