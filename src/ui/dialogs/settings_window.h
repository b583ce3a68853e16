#pragma once
// The settings window.
#include "ui/context/gui_frame_context.h"
#include "ui/state/launcher_app.h"
#include "ui/state/shell_hooks.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

// `find_cjk_font` empty: the system's fonts are searched.
void settings_window(Ui& ui, bool& close, state::LauncherApp& app, state::ShellHooks& hooks,
                     const GuiFrameContext::CjkFontFinder& find_cjk_font = {});

}  // namespace vakro::ui::dialogs
