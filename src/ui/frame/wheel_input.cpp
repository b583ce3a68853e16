#include "ui/frame/wheel_input.h"

namespace vakro::ui::frame {

void rewrite_wheel_input(const state::LauncherApp&, GuiContext&, RawInput&) {}

}  // namespace vakro::ui::frame
