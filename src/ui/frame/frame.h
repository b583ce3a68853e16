#pragma once
// The main window, once per frame: the language, fonts, theme and motion
// kept in step with the settings, the panels in their order, the overlays,
// the modals, the toasts and the border.
#include "ui/state/launcher_app.h"
#include "ui/state/shell_hooks.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::frame {

void draw_frame(state::LauncherApp& app, Ui& root, state::ShellHooks& hooks);

}  // namespace vakro::ui::frame
