#include "ui/dialogs/settings_window.h"

#include "text/translate.h"
#include "ui/dialogs/dialogs.h"

namespace vakro::ui::dialogs {

void settings_window(Ui& ui, bool& close, state::LauncherApp& /*app*/, state::ShellHooks& /*hooks*/,
                     const GuiFrameContext::CjkFontFinder& /*find_cjk_font*/) {
  stand_in_content(ui, close, text::tr("Settings"), text::tr("Done"));
}

}  // namespace vakro::ui::dialogs
