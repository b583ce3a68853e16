#include "ui/frame/frame.h"

#include <string>

#include "catalog/brand.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/text_layout.h"

namespace vakro::ui::frame {
namespace {

FontId body_font(const Ui& ui) {
  return text_font(ui.context(), TextStyle::Body);
}

}  // namespace

void draw_frame(state::LauncherApp&, Ui& root, state::ShellHooks&) {
  const auto& visuals = root.style().visuals;
  const Rect area = root.max_rect();
  const std::string& name = catalog::current_brand().launcher.display_name;
  const TextBlock block = layout_text(root.context(), name, TextFormat::of(body_font(root)));
  root.painter().text(area.min + Vec2{16, 12}, block, visuals.text_colour());
  root.allocate_rect(Rect::from_min_size(area.min + Vec2{16, 12}, block.size), Sense::hover())
      .widget_info(WidgetType::Label, name);
}

}  // namespace vakro::ui::frame
