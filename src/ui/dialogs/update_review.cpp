#include "ui/dialogs/update_review.h"

namespace vakro::ui::dialogs {

void update_review_window(Ui&, const state::UpdateReviewRecord&, state::LauncherApp&, bool&) {}

}  // namespace vakro::ui::dialogs
