#include "ui/library/app_table.h"

namespace vakro::ui::library {

void draw_app_table(Ui&, state::LauncherApp&, const std::vector<std::string>&) {}

}  // namespace vakro::ui::library
