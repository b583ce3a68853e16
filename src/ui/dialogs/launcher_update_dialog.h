#pragma once
// The offer of a newer launcher.
#include "catalog/release.h"
#include "ui/state/launcher_app.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

// One frame inside the dialog frame; `release` is the copy taken when the
// dialog opened.
void launcher_update_dialog(Ui& ui, bool& close, state::LauncherApp& app, const catalog::Release& release);

}  // namespace vakro::ui::dialogs
