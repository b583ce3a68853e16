#pragma once
// The review of pending updates inside its modal.
#include "ui/state/launcher_app.h"
#include "ui/state/update_review.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

// `ui` is the inside of the modal's popup frame; sets `close` when the user
// cancels or confirms.
void draw_update_review(Ui& ui, bool left_to_right, const state::UpdateReviewRecord& review,
                        state::LauncherApp& app, bool& close);

}  // namespace vakro::ui::dialogs
