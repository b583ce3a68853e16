#include "ui/dialogs/settings_body.h"

namespace vakro::ui::dialogs {

void settings_body(Ui& /*ui*/, state::LauncherApp& /*app*/, state::ShellHooks& /*hooks*/,
                   const GuiFrameContext::CjkFontFinder& /*find_cjk_font*/) {}

}  // namespace vakro::ui::dialogs
