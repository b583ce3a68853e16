#pragma once
// The settings window, in one of two forms chosen every frame by the
// context's road: on the signed channel, the settings sections under a
// title and the launcher's version, with the download-cache record
// apply_settings_click keeps fresh; on the release feed, the dialog header,
// the feed body and a footer with "Quit Vakro Launcher" and "Done". Window
// thread only.
#include <string_view>

#include "ui/context/gui_frame_context.h"
#include "ui/state/launcher_app.h"
#include "ui/state/settings_click.h"
#include "ui/state/shell_hooks.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

// Sets `close` when "Done" was clicked in this frame, clears it otherwise;
// returns the edited settings and what else the controls asked for.
// `find_cjk_font` empty: the system's fonts are searched.
[[nodiscard]] state::SettingsClick settings_window(Ui& ui, const state::ViewContext& world, bool& close,
                                                   const state::LauncherApp& app,
                                                   const state::ShellHooks& hooks,
                                                   const GuiFrameContext::CjkFontFinder& find_cjk_font = {});

// The width primary_button takes for `text`, at least `min_width`.
[[nodiscard]] float primary_button_width(GuiContext& context, std::string_view text, float min_width);

}  // namespace vakro::ui::dialogs
