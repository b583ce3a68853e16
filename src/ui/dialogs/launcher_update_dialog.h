#pragma once
// The offer of a newer launcher.
#include <optional>

#include "ui/state/launcher_update_view.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

inline constexpr float kLauncherDialogMaxWidth = 480;

using LauncherUpdateClicked = std::optional<state::LauncherUpdateClick>;

// One frame inside the dialog frame, drawn from the view of the release
// copied when the dialog opened.
[[nodiscard]] LauncherUpdateClicked launcher_update_dialog(Ui& ui, const state::ViewContext& world,
                                                           const state::LauncherUpdateView& view);

// "Current version" and the running version, whose digits always read left
// to right; the row runs from the right edge when `rtl`.
void current_version_row(Ui& ui, bool rtl, std::string_view running_version);
// "What's new" at the start edge, then the buttons at the right edge.
[[nodiscard]] LauncherUpdateClicked launcher_update_footer(Ui& ui, const state::ViewContext& world,
                                                           const state::LauncherUpdateView& view);
// The first button ("Update and restart" or "Download") rightmost, "Later"
// to its left. "Download" opens its address at once.
[[nodiscard]] LauncherUpdateClicked launcher_update_buttons(Ui& ui, const state::LauncherUpdateView& view);

}  // namespace vakro::ui::dialogs
