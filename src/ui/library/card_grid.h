#pragma once
// The app list as a grid of cards, and as a list of framed rows.
#include <string>
#include <vector>

#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

void draw_card_grid(Ui& ui, const state::ViewContext& world, state::LauncherApp& app,
                    const std::vector<std::string>& ids);
void draw_framed_rows(Ui& ui, const state::ViewContext& world, state::LauncherApp& app,
                      const std::vector<std::string>& ids);

}  // namespace vakro::ui::library
