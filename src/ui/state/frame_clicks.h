#pragma once
// What a click in the window's frame asks for: the title bar and the menu
// bar return it and draw_frame carries it out right after the panel that
// returned it, so the rest of the pass already shows the change. Main thread.
#include <cstdint>
#include <string>
#include <variant>

#include "backend/messages.h"
#include "settings/settings.h"
#include "ui/context/frame_context.h"
#include "ui/state/launcher_app.h"
#include "ui/state/shell_hooks.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// ---- the full title bar's toolbar ----

enum class TitleBarClick : std::uint8_t { Settings, Check, Table, Grid };

// Opens the settings, starts a check, or shows the apps as a table or as cards.
void apply_title_bar_click(LauncherApp& app, TitleBarClick click);

// ---- the menu bar ----

namespace menu_bar_clicks {
struct Check {  // "Refresh catalog" and "Check for Vakro Launcher updates"
  bool operator==(const Check&) const = default;
};
struct Send {
  backend::Request request;
  bool operator==(const Send&) const = default;
};
struct Quit {
  bool operator==(const Quit&) const = default;
};
struct Language {
  std::string code;
  bool operator==(const Language&) const = default;
};
struct Theme {
  settings::ThemeChoice theme;
  bool operator==(const Theme&) const = default;
};
struct Layout {
  settings::ViewMode view;
  bool operator==(const Layout&) const = default;
};
struct NavigationPane {
  bool visible;
  bool operator==(const NavigationPane&) const = default;
};
struct Dialog {  // replaces any open dialog
  OpenDialog dialog;
  bool operator==(const Dialog&) const = default;
};
struct About {  // the About page on its first tab
  bool operator==(const About&) const = default;
};
}  // namespace menu_bar_clicks
using MenuBarClick =
    std::variant<menu_bar_clicks::Check, menu_bar_clicks::Send, menu_bar_clicks::Quit,
                 menu_bar_clicks::Language, menu_bar_clicks::Theme, menu_bar_clicks::Layout,
                 menu_bar_clicks::NavigationPane, menu_bar_clicks::Dialog, menu_bar_clicks::About>;

void apply_menu_bar_click(const ViewContext& world, LauncherApp& app, FrameContext& context,
                          ShellHooks& hooks, const MenuBarClick& click);

}  // namespace vakro::ui::state
