#pragma once
// The details drawer over the window: its slide, scrim, drawer and the
// picture lightbox.
#include "ui/state/details_click.h"
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

// Draws the drawer of the app `details_shown` names (taken by
// take_opened_app before) and returns what its keys and clicks changed.
[[nodiscard]] state::DetailsPass draw_details_overlay(Ui& root, const state::ViewContext& world,
                                                      const state::LauncherApp& app);

// The drawer acts on its keys: it is open and no dialog, review or page
// is over it.
[[nodiscard]] bool drawer_keys_live(GuiContext& context, const state::LauncherApp& app);

}  // namespace vakro::ui::library
