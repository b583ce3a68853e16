#include "ui/library/details_overlay.h"

namespace vakro::ui::library {

void draw_details_overlay(Ui&, state::LauncherApp&, const ThemePalette&) {}

bool drawer_keys_live(GuiContext&, const state::LauncherApp&) {
  return false;
}

}  // namespace vakro::ui::library
