#include "ui/frame/central_panel.h"

namespace vakro::ui::frame {

void draw_central_panel(state::LauncherApp&, const ThemePalette&, Ui&) {}

}  // namespace vakro::ui::frame
