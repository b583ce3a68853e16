#pragma once
// The dialog windows the window state's open dialog names, and the feed
// alerts while none is open; what they ask for is returned for
// state::apply_dialogs_click. Window thread only.
#include <functional>
#include <string_view>

#include "ui/context/gui_frame_context.h"
#include "ui/state/dialogs_click.h"
#include "ui/state/launcher_app.h"
#include "ui/state/shell_hooks.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

// Shows the open dialog, and returns what its content asked for and whether
// it closed; with none open, the first feed alert not dismissed yet and
// whether "OK" dismissed it. `find_cjk_font` reaches the settings' language
// choice; empty: the system's fonts are searched.
[[nodiscard]] state::DialogsClick show_dialogs(Ui& root, const state::ViewContext& world,
                                               const state::LauncherApp& app, const state::ShellHooks& hooks,
                                               const GuiFrameContext::CjkFontFinder& find_cjk_font = {});

// One dialog window with its own toolkit memory under `key`: the backdrop,
// the dialog frame and `content`, which is handed a flag cleared each
// frame. True when it closes this frame: the flag was set or, when
// `closable`, the backdrop was clicked or Esc pressed.
bool show_dialog_window(Ui& root, const state::ViewContext& world, std::string_view key, bool closable,
                        const std::function<void(Ui&, bool&)>& content);

// The toolbar's and the review's buttons, 28 px high at least; a disabled
// one lies in an area whose widgets are disabled, so it takes neither
// pointer nor focus. They read right to left in the Arabic interface.
inline constexpr float kActionButtonHeight = 28;
Response action_button(Ui& ui, const state::ViewContext& world, std::string_view text, bool enabled,
                       std::string_view area_id);

// A top-down area exactly `width` wide at the start of `ui`, its items at
// the right edge when it reads right to left; `ui` then holds its size.
void fixed_width_area(Ui& ui, float width, bool rtl, const std::function<void(Ui&)>& content);

}  // namespace vakro::ui::dialogs
