#pragma once
// An app's action area: the running job's bar with its pause and cancel
// buttons, the resume button of a kept partial download, or the one button
// (or the disabled reason) of where the app stands, then the "…" menu.

#include "ui/state/launcher_app.h"
#include "ui/state/library_click.h"
#include "ui/state/status_texts.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

// Draws in the caller's row; `width` is the room of the whole area. Returns
// what its buttons or its menu asked for.
[[nodiscard]] state::LibraryClicked primary_action_button(Ui& ui, const state::ViewContext& world,
                                                          const state::LauncherApp& app,
                                                          const state::AppRow& row, state::UpdateState update,
                                                          float width, bool with_links);

}  // namespace vakro::ui::library
