#include "ui/library/overflow_menu.h"

namespace vakro::ui::library {

void app_overflow_menu(Ui&, state::LauncherApp&, const state::AppRow&, state::UpdateState, bool) {}

}  // namespace vakro::ui::library
