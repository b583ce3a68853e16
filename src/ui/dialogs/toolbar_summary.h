#pragma once
// The toolbar's actions and the summary of the last check under them,
// drawn from toolbar_view; each returns what was clicked, if anything.
// Main thread, inside the toolbar panel.
#include <optional>

#include "ui/state/toolbar_view.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

inline constexpr float kToolbarRowHeight = 32;
inline constexpr float kSummaryRowHeight = 30;

using ToolbarClicked = std::optional<state::ToolbarClick>;

[[nodiscard]] ToolbarClicked toolbar_summary(Ui& ui, const state::ViewContext& world,
                                             const state::ToolbarView& view);

// The action row: check, its progress, "Update all ({count})" and settings.
[[nodiscard]] ToolbarClicked toolbar_actions(Ui& ui, const state::ViewContext& world,
                                             const state::ToolbarView& view);
[[nodiscard]] ToolbarClicked check_updates_button(Ui& ui, const state::ViewContext& world,
                                                  const state::ToolbarView& view);
[[nodiscard]] ToolbarClicked update_all_count_button(Ui& ui, const state::ViewContext& world,
                                                     const state::ToolbarView& view);
[[nodiscard]] ToolbarClicked summary_action_button(Ui& ui, const state::ViewContext& world,
                                                   const state::SummaryView& summary);

}  // namespace vakro::ui::dialogs
