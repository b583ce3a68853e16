#pragma once
// The central panel: the banners, the release-feed filter bar and the app list.
#include "ui/state/launcher_app.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::frame {

void draw_central_panel(state::LauncherApp& app, const ThemePalette& palette, Ui& ui);

}  // namespace vakro::ui::frame
