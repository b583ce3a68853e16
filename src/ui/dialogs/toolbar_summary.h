#pragma once
// The toolbar's actions and the summary of the last check under them.
#include "ui/state/launcher_app.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

void toolbar_summary(Ui& ui, state::LauncherApp& app);

}  // namespace vakro::ui::dialogs
