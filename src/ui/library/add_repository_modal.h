#pragma once
// The add-repository page inside its modal: a column of a fixed width
// holding the form (address, key, "Fetch and verify"), or the verified
// repository with "Add repository" and "Back", the error block and
// "Cancel". Window thread only.
#include "ui/state/add_repository.h"
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

// `ui` is the inside of the modal's popup frame. The pass shows its own
// click (the texts typed, the form waiting, the reason an add failed) and
// returns it for apply_add_repository_click.
[[nodiscard]] state::AddRepositoryClick draw_add_repository_modal(Ui& ui, const state::ViewContext& world,
                                                                  const state::AddRepositoryState& page,
                                                                  const state::LauncherApp& app);

// The page's body in the column `ui`.
[[nodiscard]] state::AddRepositoryClick draw_add_repository_page(Ui& ui, const state::ViewContext& world,
                                                                 const state::AddRepositoryState& page,
                                                                 const state::LauncherApp& app);

// "Fetch and verify", disabled unless `can_fetch`; the caller acts on its click.
Response fetch_and_verify_button(Ui& ui, const state::ViewContext& world, bool can_fetch);

}  // namespace vakro::ui::library
