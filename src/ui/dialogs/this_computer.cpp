#include "ui/dialogs/this_computer.h"

namespace vakro::ui::dialogs {

void draw_this_computer(Ui& /*ui*/, state::LauncherApp& /*app*/) {}

}  // namespace vakro::ui::dialogs
