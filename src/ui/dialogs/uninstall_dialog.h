#pragma once
// The confirmation every removal passes through.
#include <string_view>

#include "ui/state/launcher_app.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

// One frame inside the dialog frame; `close` is set when the user leaves it
// or the app has left the list.
void uninstall_dialog(Ui& ui, bool& close, state::LauncherApp& app, std::string_view app_id);

}  // namespace vakro::ui::dialogs
