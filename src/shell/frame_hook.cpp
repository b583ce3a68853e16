/*
 * Paints at fixed offsets from the root's rectangle and reports each text and button through
 * widget_info. draw_frame puts the display name near the top left corner. show_tray_notice paints
 * a centred box with a message and two buttons, and returns the answer clicked in this pass.
 * Nothing is kept between passes, so the caller has to act on an answer when it gets it.
 */
#include "shell/frame_hook.h"

#include <string>

#include "catalog/brand.h"
#include "text/translate.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/text_layout.h"

namespace vakro::shell {
namespace {

ui::FontId body_font(const ui::Ui& ui) {
  return ui::text_font(ui.context(), ui::TextStyle::Body);
}

// The interaction comes before the painting because its hover state picks the fill. The id is made
// from the label, so buttons within one Ui need different labels.
bool button(ui::Ui& ui, const ui::Rect& rect, std::string_view label) {
  const ui::Response response = ui.interact(rect, ui.make_id(label), ui::Sense::clicks());
  response.widget_info(ui::WidgetType::Button, std::string(label));
  const auto& visuals = ui.style().visuals;
  ui.painter().rect_filled(rect, 0, response.hovered ? visuals.hovered.bg_fill : visuals.inactive.bg_fill);
  const ui::TextBlock block = ui::layout_text(ui.context(), label, ui::TextFormat::of(body_font(ui)));
  // Going back half the block's size from the centre puts the text in the middle of the rectangle.
  ui.painter().text(rect.center() - block.size * 0.5f, block, visuals.text_colour());
  return response.clicked;
}

}  // namespace

void draw_frame(ui::state::LauncherApp&, ui::Ui& root, ui::state::ShellHooks&) {
  const auto& visuals = root.style().visuals;
  const ui::Rect area = root.max_rect();
  const std::string& name = catalog::current_brand().launcher.display_name;
  const ui::TextBlock block = ui::layout_text(root.context(), name, ui::TextFormat::of(body_font(root)));
  root.painter().text(area.min + ui::Vec2{16, 12}, block, visuals.text_colour());
  // The painter only draws the text; allocating the same rectangle gives the response that carries
  // the label.
  root.allocate_rect(ui::Rect::from_min_size(area.min + ui::Vec2{16, 12}, block.size), ui::Sense::hover())
      .widget_info(ui::WidgetType::Label, name);
}

NoticeAnswer show_tray_notice(ui::state::LauncherApp&, ui::Ui& root) {
  const auto& visuals = root.style().visuals;
  const ui::Rect area = root.max_rect();
  const ui::Vec2 size{440, 150};
  // With an area of 1120 by 760 at the origin, the box starts at (340, 305).
  const ui::Rect box = ui::Rect::from_min_size(area.center() - size * 0.5f, size);
  ui::Ui notice = root.child(box, root.direction(), "tray-notice");
  notice.painter().rect_filled(box, 0, visuals.window_fill);
  const std::string message(
      text::tr("Vakro Launcher is still running in the tray. Right-click the tray icon and choose Exit to "
               "quit completely."));
  ui::TextFormat format = ui::TextFormat::of(body_font(root));
  // Leaves 16 on each side of the text: 440 - 32 = 408.
  format.wrap_width = size.x - 32;
  const ui::TextBlock block = ui::layout_text(root.context(), message, format);
  notice.painter().text(box.min + ui::Vec2{16, 16}, block, visuals.text_colour());
  notice.allocate_rect(ui::Rect::from_min_size(box.min + ui::Vec2{16, 16}, block.size), ui::Sense::hover())
      .widget_info(ui::WidgetType::Label, message);
  // The button height of 36 and 16 below it: the row starts 98 down in the box of 150.
  const float top = box.max.y - 52;
  // Both buttons run in each pass, since a skipped one would not be painted; a click on the second
  // would override the first.
  NoticeAnswer answer = NoticeAnswer::None;
  if (button(notice, ui::Rect::from_min_size({box.min.x + 16, top}, {120, 36}), text::tr("OK"))) {
    answer = NoticeAnswer::Ok;
  }
  // The first button ends at 136, which leaves a gap of 14; this one ends at 150 + 274 = 424, 16
  // short of the box's edge.
  if (button(notice, ui::Rect::from_min_size({box.min.x + 150, top}, {274, 36}),
             text::tr("Don't keep running in the tray"))) {
    answer = NoticeAnswer::TurnOff;
  }
  return answer;
}

}  // namespace vakro::shell
