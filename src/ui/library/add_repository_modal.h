#pragma once
// The add-repository page inside its modal.
#include "ui/state/launcher_app.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

// `ui` is the inside of the modal's popup frame; the page edits `page`.
void draw_add_repository_modal(Ui& ui, bool left_to_right, state::AddRepositoryState& page,
                               state::LauncherApp& app);

}  // namespace vakro::ui::library
