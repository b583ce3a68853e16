#pragma once
// The app list as a sortable table (the release-feed catalogue's table
// view): a header whose titles sort the list, and one 62 px row per app.
#include <string>
#include <vector>

#include "ui/state/launcher_app.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

// A click on a title changes the settings' sort, which orders the next frame.
void draw_app_table(Ui& ui, state::LauncherApp& app, const std::vector<std::string>& ids);

}  // namespace vakro::ui::library
