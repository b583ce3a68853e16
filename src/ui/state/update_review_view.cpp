#include "ui/state/update_review_view.h"

namespace vakro::ui::state {}  // namespace vakro::ui::state
