#include "ui/dialogs/feed_alert_dialog.h"

namespace vakro::ui::dialogs {}  // namespace vakro::ui::dialogs
