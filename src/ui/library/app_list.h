#pragma once
// The app list of the central panel: the card grid or the table.
#include <string>
#include <vector>

#include "ui/state/launcher_app.h"
#include "ui/state/library_click.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

// Shows the apps of `ids` in exactly that order ("No apps match" when
// empty); returns what was clicked and which cards showed.
[[nodiscard]] state::LibraryPass draw_app_list(Ui& ui, const state::ViewContext& world,
                                               const state::LauncherApp& app,
                                               const std::vector<std::string>& ids);

}  // namespace vakro::ui::library
