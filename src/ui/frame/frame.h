#pragma once
// The main window, once per frame: the language, fonts, theme and motion
// kept in step with the settings, the panels in their order, the overlays,
// the modals, the toasts and the border. Main thread.
#include <cstddef>
#include <span>
#include <string>

#include "ui/context/gui_frame_context.h"
#include "ui/frame/title_bar.h"
#include "ui/state/launcher_app.h"
#include "ui/state/shell_hooks.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::frame {

void draw_frame(state::LauncherApp& app, Ui& root, state::ShellHooks& hooks);
// The same with the search for a Chinese or Japanese fallback font given
// (tests; the other asks the machine, once per language).
void draw_frame(state::LauncherApp& app, Ui& root, state::ShellHooks& hooks,
                const GuiFrameContext::CjkFontFinder& find_cjk_font);

// The palette of the toolkit's effective theme.
[[nodiscard]] const ThemePalette& frame_palette(const GuiContext& context);

// The error toast of a link that did not open: the address and why, in
// the interface language.
[[nodiscard]] std::string unopened_link_text(const UnopenedLink& link);

// One toast's row, left to right in every language: a 6 px square in
// `accent`, then the translated text, wrapped to the row's width (Arabic
// still reads right to left within it).
void draw_toast_row(Ui& ui, const state::ViewContext& world, Colour accent, const state::Toast& toast);
// The height of that row when it is `row_width` wide: one control row at
// the least, more when the text wraps to more lines.
[[nodiscard]] float toast_row_height(const state::ViewContext& world, GuiContext& context,
                                     const state::Toast& toast, float row_width);
// How many of the oldest toasts must go so that the rest, `gap` apart,
// stand within `room`; the newest always stays.
[[nodiscard]] std::size_t toasts_to_drop(std::span<const float> heights, float gap, float room);

// The panel ids, shared with the tests that find them.
inline constexpr std::string_view kHeaderPanel = "header";
inline constexpr std::string_view kUnsignedPanel = "unsigned-test-channel";
inline constexpr std::string_view kMenuPanel = "vakro-menu";
inline constexpr std::string_view kToolbarPanel = "vakro-toolbar";
inline constexpr std::string_view kNavigationPanel = "vakro-navigation";
inline constexpr std::string_view kFooterPanel = "footer";
inline constexpr std::string_view kToastsArea = "toasts";
inline constexpr float kFooterHeight = 34;
inline constexpr float kNavigationMinWidth = 180;
inline constexpr float kNavigationMaxWidth = 360;

}  // namespace vakro::ui::frame
