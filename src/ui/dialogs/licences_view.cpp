#include "ui/dialogs/licences_view.h"

namespace vakro::ui::dialogs {

void draw_licences_view(Ui& /*ui*/, bool& /*show_licences*/, bool& /*close*/) {}

}  // namespace vakro::ui::dialogs
