#pragma once
// The About page and the settings' entry that opens it. Window thread only.
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

// The settings' "About" section; true when its button was clicked, which
// replaces the settings with About (state::about_state).
[[nodiscard]] bool draw_about_entry(Ui& ui, const state::ViewContext& world);

// The About view with its band, or the licences view; "Close" sets `close`.
void draw_about_page(Ui& ui, const state::ViewContext& world, bool& close, const state::LauncherApp& app);

}  // namespace vakro::ui::dialogs
