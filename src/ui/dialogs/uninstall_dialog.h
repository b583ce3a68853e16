#pragma once
// The confirmation every removal passes through.
#include <string_view>

#include "ui/state/launcher_app.h"
#include "ui/state/uninstall_view.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

inline constexpr float kUninstallWidth = 420;

// One frame inside the dialog frame; `close` is set when the user leaves it
// or the app has left the list.
void uninstall_dialog(Ui& ui, const state::ViewContext& world, bool& close, state::LauncherApp& app,
                      std::string_view app_id);

// The row of "Uninstall" and "Cancel" at the right edge, "Uninstall" rightmost.
void uninstall_buttons(Ui& ui, const state::ViewContext& world, state::LauncherApp& app,
                       const state::UninstallView& view, bool& close);

}  // namespace vakro::ui::dialogs
