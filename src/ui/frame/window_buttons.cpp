#include "ui/frame/window_buttons.h"

namespace vakro::ui::frame {

void draw_window_buttons(Ui&, float) {}

Response window_button(Ui& ui, WindowButtonKind, float height) {
  return ui.allocate_exact_size({height, height}, Sense::clicks()).second;
}

void title_bar_drag_zone(Ui&) {}

void draw_window_border(GuiContext&, std::uint8_t) {}

}  // namespace vakro::ui::frame
