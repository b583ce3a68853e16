#pragma once
// The settings' "This computer" section: the machine profile and its report.
#include "ui/state/launcher_app.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

void draw_this_computer(Ui& ui, state::LauncherApp& app);

}  // namespace vakro::ui::dialogs
