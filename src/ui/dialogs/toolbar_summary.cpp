#include "ui/dialogs/toolbar_summary.h"

namespace vakro::ui::dialogs {

void toolbar_summary(Ui&, state::LauncherApp&) {}

}  // namespace vakro::ui::dialogs
