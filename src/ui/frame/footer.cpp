#include "ui/frame/footer.h"

namespace vakro::ui::frame {

void draw_footer(state::LauncherApp&, Ui&) {}

}  // namespace vakro::ui::frame
