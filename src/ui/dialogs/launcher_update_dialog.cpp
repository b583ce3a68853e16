#include "ui/dialogs/launcher_update_dialog.h"

namespace vakro::ui::dialogs {}  // namespace vakro::ui::dialogs
