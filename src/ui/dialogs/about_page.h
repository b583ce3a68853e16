#pragma once
// The About page.
#include "ui/state/launcher_app.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

void draw_about_page(Ui& ui, bool& close, state::LauncherApp& app);

}  // namespace vakro::ui::dialogs
