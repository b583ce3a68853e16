#include "ui/state/launcher_update_view.h"

namespace vakro::ui::state {}  // namespace vakro::ui::state
