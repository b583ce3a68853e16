#pragma once
// The menu bar below the header: File, View, Tools and Help. Window thread,
// inside the frame's drawing.
#include <string_view>

#include "ui/state/launcher_app.h"
#include "ui/state/shell_hooks.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::frame {

void draw_menu_bar(Ui& ui, const state::ViewContext& world, state::LauncherApp& app,
                   state::ShellHooks& hooks);
// One entry, translated; true when activated this frame (its menu then closes).
bool menu_item(Ui& ui, const state::ViewContext& world, std::string_view text);

}  // namespace vakro::ui::frame
