#pragma once
// The settings' "This computer" section: the machine profile as labelled
// rows and a button that copies the whole report. Window thread only.
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

void draw_this_computer(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app);

}  // namespace vakro::ui::dialogs
