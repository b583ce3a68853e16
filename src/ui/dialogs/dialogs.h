#pragma once
// The dialog windows the window state's open dialog names.
#include "ui/state/launcher_app.h"
#include "ui/state/shell_hooks.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

// Shows the open dialog and clears `open_dialog` when it closes.
void show_dialogs(state::LauncherApp& app, Ui& root, state::ShellHooks& hooks);

}  // namespace vakro::ui::dialogs
