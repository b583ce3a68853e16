#include "ui/dialogs/update_review.h"

namespace vakro::ui::dialogs {

void draw_update_review(Ui&, bool, const state::UpdateReviewRecord&, state::LauncherApp&, bool&) {}

}  // namespace vakro::ui::dialogs
