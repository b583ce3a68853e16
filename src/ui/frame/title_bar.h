#pragma once
// The header: the compact title bar (signed-channel catalogue) or the full
// one with its own toolbar.
#include "ui/state/launcher_app.h"
#include "ui/state/shell_hooks.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::frame {

void draw_title_bar(Ui& ui, state::LauncherApp& app, state::ShellHooks& hooks);

}  // namespace vakro::ui::frame
