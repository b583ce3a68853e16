#pragma once
// The app list as a grid of cards, and as a list of framed rows; each
// returns what was clicked and which cards showed.
#include <string>
#include <vector>

#include "ui/state/launcher_app.h"
#include "ui/state/library_click.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

[[nodiscard]] state::LibraryPass draw_card_grid(Ui& ui, const state::ViewContext& world,
                                                const state::LauncherApp& app,
                                                const std::vector<std::string>& ids);
[[nodiscard]] state::LibraryPass draw_framed_rows(Ui& ui, const state::ViewContext& world,
                                                  const state::LauncherApp& app,
                                                  const std::vector<std::string>& ids);

}  // namespace vakro::ui::library
