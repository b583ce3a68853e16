#pragma once
// The toolbar's update summary.
#include "ui/state/launcher_app.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

void draw_toolbar_summary(Ui& ui, state::LauncherApp& app);

}  // namespace vakro::ui::dialogs
