#include "ui/library/primary_action.h"

namespace vakro::ui::library {

void primary_action_button(Ui&, state::LauncherApp&, const state::AppRow&, state::UpdateState, float, bool) {}

void open_update_review(GuiContext&, std::string_view) {}

}  // namespace vakro::ui::library
