#include "ui/frame/navigation_pane.h"

namespace vakro::ui::frame {

void draw_navigation_pane(Ui&, bool, state::LauncherApp&, bool) {}

}  // namespace vakro::ui::frame
