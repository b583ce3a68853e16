#include "ui/state/release_notes_view.h"

namespace vakro::ui::state {}  // namespace vakro::ui::state
