#include "ui/library/card_grid.h"

namespace vakro::ui::library {

void draw_card_grid(Ui&, state::LauncherApp&, const std::vector<std::string>&) {}
void draw_framed_rows(Ui&, state::LauncherApp&, const std::vector<std::string>&) {}

}  // namespace vakro::ui::library
