#pragma once
// The header: the compact title bar (signed-channel catalogue) or the full
// one with its own toolbar. Window thread, inside the frame's drawing.
#include <cstdint>
#include <optional>

#include "ui/state/frame_clicks.h"
#include "ui/state/launcher_app.h"
#include "ui/state/shell_hooks.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::frame {

inline constexpr float kHeaderHeight = 48.0f;

using TitleBarClicked = std::optional<state::TitleBarClick>;

// Returns what was clicked in the full bar's toolbar, if anything.
[[nodiscard]] TitleBarClicked draw_title_bar(Ui& ui, const state::ViewContext& world,
                                             const state::LauncherApp& app, const state::ShellHooks& hooks);

// The launcher's name, and the window buttons when the window draws its own.
void draw_compact_title_bar(Ui& ui, const state::ViewContext& world, state::WindowFrame frame_style);
// The logo, the product family and the toolbar (settings, check, community
// link, table or grid).
[[nodiscard]] TitleBarClicked draw_full_title_bar(Ui& ui, const state::ViewContext& world,
                                                  state::WindowFrame frame_style, float header_height,
                                                  const state::LauncherApp& app);
// Runs from the trailing edge of `ui`, laid out right to left; ends with the brand.
[[nodiscard]] TitleBarClicked draw_header_toolbar(Ui& ui, const state::ViewContext& world,
                                                  state::WindowFrame frame_style, float header_height,
                                                  const state::LauncherApp& app);
// The "Launcher" pill and the family name, each only when it fits.
void draw_header_brand(Ui& ui, const state::ViewContext& world, float header_height);

}  // namespace vakro::ui::frame
