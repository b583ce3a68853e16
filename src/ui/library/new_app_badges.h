#pragma once
// The badge line of an app's card: the "New" badge and its notes. It
// returns whether the card showed, for the timer that marks it seen.
#include "ui/state/launcher_app.h"
#include "ui/state/library_click.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

// `card` is the card's region.
[[nodiscard]] state::CardShown new_app_badges(Ui& card, const state::ViewContext& world,
                                              const state::LauncherApp& app, const state::AppRow& row);

}  // namespace vakro::ui::library
