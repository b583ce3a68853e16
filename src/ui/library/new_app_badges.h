#pragma once
// The badge line of an app's card: the "New" badge and its notes, and the
// timer that marks a shown card as seen.
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

// `card` is the card's region.
void new_app_badges(Ui& card, const state::ViewContext& world, state::LauncherApp& app,
                    const state::AppRow& row);

}  // namespace vakro::ui::library
