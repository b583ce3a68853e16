#include "ui/library/add_repository_modal.h"

namespace vakro::ui::library {

void draw_add_repository_modal(Ui&, bool, state::AddRepositoryState&, state::LauncherApp&) {}

}  // namespace vakro::ui::library
