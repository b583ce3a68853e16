#include "ui/library/details_overlay.h"

namespace vakro::ui::library {

void draw_details_overlay(Ui&, state::LauncherApp&, const ThemePalette&) {}

}  // namespace vakro::ui::library
