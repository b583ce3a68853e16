#include "ui/state/uninstall_view.h"

namespace vakro::ui::state {}  // namespace vakro::ui::state
