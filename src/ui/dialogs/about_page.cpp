#include "ui/dialogs/about_page.h"

namespace vakro::ui::dialogs {}  // namespace vakro::ui::dialogs
