#include "ui/frame/menu_bar.h"

namespace vakro::ui::frame {

void draw_menu_bar(Ui&, state::LauncherApp&, state::ShellHooks&) {}

bool menu_item(Ui&, std::string_view) { return false; }

}  // namespace vakro::ui::frame
