#include "ui/dialogs/dialogs.h"

namespace vakro::ui::dialogs {

void show_dialogs(state::LauncherApp&, Ui&, state::ShellHooks&) {}

}  // namespace vakro::ui::dialogs
