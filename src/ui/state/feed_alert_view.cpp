#include "ui/state/feed_alert_view.h"

namespace vakro::ui::state {}  // namespace vakro::ui::state
