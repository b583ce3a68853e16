#include "ui/state/toolbar_view.h"

namespace vakro::ui::state {}  // namespace vakro::ui::state
