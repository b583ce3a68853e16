#include "ui/library/app_list.h"

namespace vakro::ui::library {

void draw_app_list(Ui&, state::LauncherApp&, const ThemePalette&, const std::vector<std::string>&) {}

}  // namespace vakro::ui::library
