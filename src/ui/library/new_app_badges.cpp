#include "ui/library/new_app_badges.h"

namespace vakro::ui::library {

void new_app_badges(state::LauncherApp&, Ui&, const state::AppRow&) {}

}  // namespace vakro::ui::library
