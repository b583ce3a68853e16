#pragma once
// The offer of a newer launcher.
#include "catalog/release.h"
#include "ui/state/launcher_app.h"
#include "ui/state/launcher_update_view.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

inline constexpr float kLauncherDialogMaxWidth = 480;

// One frame inside the dialog frame; `release` is the copy taken when the
// dialog opened.
void launcher_update_dialog(Ui& ui, const state::ViewContext& world, bool& close, state::LauncherApp& app,
                            const catalog::Release& release);

// "Current version" and the running version, whose digits always read left
// to right; the row runs from the right edge when `rtl`.
void current_version_row(Ui& ui, bool rtl, std::string_view running_version);
// "What's new" at the start edge, then the buttons at the right edge.
void launcher_update_footer(Ui& ui, const state::ViewContext& world, const state::LauncherUpdateView& view,
                            state::LauncherApp& app, bool& close);
// The first button ("Update and restart" or "Download") rightmost, "Later"
// to its left.
void launcher_update_buttons(Ui& ui, const state::ViewContext& world, const state::LauncherUpdateView& view,
                             state::LauncherApp& app, bool& close);

}  // namespace vakro::ui::dialogs
