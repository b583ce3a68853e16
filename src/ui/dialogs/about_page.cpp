#include "ui/dialogs/about_page.h"

#include "text/translate.h"
#include "ui/dialogs/dialogs.h"

namespace vakro::ui::dialogs {

void draw_about_entry(Ui& /*ui*/, state::LauncherApp& /*app*/) {}

void draw_about_page(Ui& ui, bool& close, state::LauncherApp& /*app*/) {
  stand_in_content(ui, close, text::tr("About"), text::tr("Close"));
}

}  // namespace vakro::ui::dialogs
