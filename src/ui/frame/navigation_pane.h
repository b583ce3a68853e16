#pragma once
// The navigation pane: the search box and the sections.
#include "ui/state/launcher_app.h"
#include "ui/state/navigation_click.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::frame {

// `focus_search`: the frame in which the user pressed Ctrl+F. Returns the
// new search text and section, for state::apply_navigation_pass.
[[nodiscard]] state::NavigationPanePass draw_navigation_pane(Ui& ui, const state::ViewContext& world,
                                                             const state::LauncherApp& app,
                                                             bool focus_search);

}  // namespace vakro::ui::frame
