#pragma once
// The settings window.
#include "ui/state/launcher_app.h"
#include "ui/state/shell_hooks.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

void settings_window(Ui& ui, bool& close, state::LauncherApp& app, state::ShellHooks& hooks);

}  // namespace vakro::ui::dialogs
