#pragma once
// The review of pending updates inside its modal, drawn from
// update_review_view. Main thread.
#include <functional>

#include "ui/state/launcher_app.h"
#include "ui/state/update_review_record.h"
#include "ui/state/update_review_view.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

inline constexpr float kReviewWindowInset = 64;
inline constexpr float kReviewMinWidth = 180;
inline constexpr float kReviewMaxWidth = 620;
inline constexpr float kReviewHeadingSize = 21;
inline constexpr float kReviewListShare = 0.55f;  // of the window's height

// The column's width for a window this wide.
[[nodiscard]] float update_review_width(float window_width);

// `ui` is the inside of the modal's frame, which owns the backdrop and Esc;
// sets `close` when the user cancels or confirms.
void update_review_window(Ui& ui, const state::ViewContext& world, const state::UpdateReviewRecord& review,
                          state::LauncherApp& app, bool& close);

void update_review_column(Ui& ui, const state::ViewContext& world, const std::function<void(Ui&)>& content);
void update_review_body(Ui& ui, const state::ViewContext& world, const state::UpdateReviewView& view,
                        state::LauncherApp& app, bool& close);
void update_review_list(Ui& ui, const state::ViewContext& world, const state::UpdateReviewView& view);
void update_review_buttons(Ui& ui, const state::ViewContext& world, const state::UpdateReviewView& view,
                           state::LauncherApp& app, bool& close);
void update_now_button(Ui& ui, const state::ViewContext& world, const state::UpdateReviewView& view,
                       state::LauncherApp& app, bool& close);

}  // namespace vakro::ui::dialogs
