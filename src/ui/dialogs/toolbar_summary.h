#pragma once
// The toolbar's actions and the summary of the last check under them,
// drawn from toolbar_view. Main thread, inside the toolbar panel.
#include "ui/state/launcher_app.h"
#include "ui/state/toolbar_view.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

inline constexpr float kToolbarRowHeight = 32;
inline constexpr float kSummaryRowHeight = 30;

void toolbar_summary(Ui& ui, const state::ViewContext& world, state::LauncherApp& app);

// The action row: check, its progress, "Update all ({count})" and settings.
void toolbar_actions(Ui& ui, const state::ViewContext& world, state::LauncherApp& app,
                     const state::ToolbarView& view);
void check_updates_button(Ui& ui, const state::ViewContext& world, state::LauncherApp& app,
                          const state::ToolbarView& view);
void update_all_count_button(Ui& ui, const state::ViewContext& world, state::LauncherApp& app,
                             const state::ToolbarView& view);
void summary_action_button(Ui& ui, const state::ViewContext& world, state::LauncherApp& app,
                           const state::SummaryView& summary);

}  // namespace vakro::ui::dialogs
