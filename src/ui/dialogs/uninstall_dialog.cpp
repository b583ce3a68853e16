#include "ui/dialogs/uninstall_dialog.h"

namespace vakro::ui::dialogs {}  // namespace vakro::ui::dialogs
