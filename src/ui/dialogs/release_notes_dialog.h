#pragma once
// The notes of the release the app list holds for one app.
#include <string_view>

#include "ui/state/launcher_app.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

// One frame inside the dialog frame, in the form the catalogue record in
// force asks for; `close` is set when the user leaves it.
void release_notes_dialog(Ui& ui, bool& close, state::LauncherApp& app, std::string_view app_id);

}  // namespace vakro::ui::dialogs
