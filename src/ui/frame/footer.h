#pragma once
// The footer status bar.
#include "ui/state/launcher_app.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::frame {

void draw_footer(state::LauncherApp& app, Ui& ui);

}  // namespace vakro::ui::frame
