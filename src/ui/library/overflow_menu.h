#pragma once
// The "…" button beside an app's action button and its menu of the app's
// other actions: notes, download again, open, show files, reinstall, roll
// back, uninstall, links and hiding.
#include "ui/state/launcher_app.h"
#include "ui/state/library_click.h"
#include "ui/state/status_texts.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

// Returns the item chosen, a link aside: that opens here.
[[nodiscard]] state::LibraryClicked app_overflow_menu(Ui& ui, const state::ViewContext& world,
                                                      const state::LauncherApp& app, const state::AppRow& row,
                                                      state::UpdateState update, bool with_links);

}  // namespace vakro::ui::library
