#include "ui/frame/title_bar.h"

namespace vakro::ui::frame {

void draw_title_bar(Ui&, state::LauncherApp&, state::ShellHooks&) {}

}  // namespace vakro::ui::frame
