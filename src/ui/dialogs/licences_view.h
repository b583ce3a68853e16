#pragma once
// The open-source licences and notices the About page shows.
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

// "Back to About" clears `show_licences`; "Close" sets `close`.
void draw_licences_view(Ui& ui, bool& show_licences, bool& close);

}  // namespace vakro::ui::dialogs
