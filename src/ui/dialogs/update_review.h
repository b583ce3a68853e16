#pragma once
// The review of pending updates inside its modal.
#include "ui/state/launcher_app.h"
#include "ui/state/update_review.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

// `ui` is the inside of the modal's frame, which owns the backdrop and Esc;
// sets `close` when the user cancels or confirms.
void update_review_window(Ui& ui, const state::UpdateReviewRecord& review, state::LauncherApp& app,
                          bool& close);

}  // namespace vakro::ui::dialogs
