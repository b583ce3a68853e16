#include "ui/dialogs/release_notes_dialog.h"

namespace vakro::ui::dialogs {}  // namespace vakro::ui::dialogs
