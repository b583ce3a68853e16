#include "ui/library/build_status.h"

namespace vakro::ui::library {

void draw_build_status(Ui&, const state::AppRow&) {}

}  // namespace vakro::ui::library
