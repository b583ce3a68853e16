#include "ui/dialogs/settings_window.h"

namespace vakro::ui::dialogs {}  // namespace vakro::ui::dialogs
