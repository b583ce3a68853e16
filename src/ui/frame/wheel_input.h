#pragma once
// While the system asks for reduced motion, the frame's wheel events are
// rewritten before the toolkit sees them.
#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/input.h"
#include "ui/state/launcher_app.h"

namespace vakro::ui::frame {

void rewrite_wheel_input(const state::LauncherApp& app, GuiContext& context, RawInput& input);

}  // namespace vakro::ui::frame
