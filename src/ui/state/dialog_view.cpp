#include "ui/state/dialog_view.h"

namespace vakro::ui::state {}  // namespace vakro::ui::state
