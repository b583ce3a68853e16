/*
 * Turns a click into its effect on the window's state: the title bar's through a switch, the menu
 * bar's through a visitor over the variant. Some clicks just write a setting or the open dialog
 * into the app; the others go on to the check, the request sender, the shell hooks or the About
 * page.
 */
#include "ui/state/frame_clicks.h"

#include <type_traits>

#include "ui/state/about_state.h"
#include "ui/state/poll.h"

namespace vakro::ui::state {

void apply_title_bar_click(LauncherApp& app, TitleBarClick click) {
  switch (click) {
    case TitleBarClick::Settings:
      app.open_dialog = dialogs::Settings{};
      break;
    case TitleBarClick::Check:
      check_now(app);
      break;
    case TitleBarClick::Table:
      // The same setting the menu bar's Layout click writes, so both bars drive one view.
      app.settings.view = settings::ViewMode::Table;
      break;
    case TitleBarClick::Grid:
      app.settings.view = settings::ViewMode::Grid;
      break;
  }
}

void apply_menu_bar_click(const ViewContext& world, LauncherApp& app, FrameContext& context,
                          ShellHooks& hooks, const MenuBarClick& click) {
  std::visit(
      [&](const auto& what) {
        using What = std::decay_t<decltype(what)>;
        // Compared at compile time, so a field such as `what.code` need exist only in its own
        // alternative.
        if constexpr (std::is_same_v<What, menu_bar_clicks::Check>) {
          check_now(app);
        } else if constexpr (std::is_same_v<What, menu_bar_clicks::Send>) {
          send_request(world, app, what.request);
        } else if constexpr (std::is_same_v<What, menu_bar_clicks::Quit>) {
          hooks.request_quit();
        } else if constexpr (std::is_same_v<What, menu_bar_clicks::Language>) {
          app.settings.language = what.code;
        } else if constexpr (std::is_same_v<What, menu_bar_clicks::Theme>) {
          app.settings.theme = what.theme;
        } else if constexpr (std::is_same_v<What, menu_bar_clicks::Layout>) {
          app.settings.view = what.view;
        } else if constexpr (std::is_same_v<What, menu_bar_clicks::NavigationPane>) {
          app.settings.vakro.navigation_visible = what.visible;
        } else if constexpr (std::is_same_v<What, menu_bar_clicks::Dialog>) {
          app.open_dialog = what.dialog;
        } else {
          // A new alternative without a branch of its own fails to compile here instead of opening
          // the About page.
          static_assert(std::is_same_v<What, menu_bar_clicks::About>);
          about_state(app, context);
        }
      },
      click);
}

}  // namespace vakro::ui::state
