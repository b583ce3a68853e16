#include "ui/dialogs/settings_window.h"

#include "text/translate.h"
#include "ui/dialogs/dialog_header.h"
#include "ui/dialogs/dialogs.h"
#include "ui/widgets/area.h"
#include "ui/widgets/release_notes.h"
#include "ui/widgets/shared_widgets.h"

namespace vakro::ui::dialogs {

// A heading and "Done" until the settings pages arrive.
void settings_window(Ui& ui, bool& close, state::LauncherApp& /*app*/, state::ShellHooks& /*hooks*/) {
  fixed_width_area(ui, kStandInWidth, interface_rtl(), [&](Ui& content) {
    (void)sized_label(content, text::tr("Settings"), kHeaderTitleSize,
                      palette(content.context()).text_strong);
    content.add_space(kHeaderBelow);
    if (primary_button(content, text::tr("Done"), ButtonKind::Primary, kStandInButtonWidth).clicked)
      close = true;
  });
}

}  // namespace vakro::ui::dialogs
