#include "ui/frame/tray_notice.h"

#include <string>

#include "text/translate.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/text_layout.h"

namespace vakro::ui::frame {
namespace {

FontId body_font(const Ui& ui) { return text_font(ui.context(), TextStyle::Body); }

bool button(Ui& ui, const Rect& rect, std::string_view label) {
  const Response response = ui.interact(rect, ui.make_id(label), Sense::clicks());
  response.widget_info(WidgetType::Button, std::string(label));
  const auto& visuals = ui.style().visuals;
  ui.painter().rect_filled(rect, 0, response.hovered ? visuals.hovered.bg_fill : visuals.inactive.bg_fill);
  const TextBlock block = layout_text(ui.context(), label, TextFormat::of(body_font(ui)));
  ui.painter().text(rect.center() - block.size * 0.5f, block, visuals.text_colour());
  return response.clicked;
}

}  // namespace

TrayNoticeChoice show_tray_notice(Ui& root) {
  const auto& visuals = root.style().visuals;
  const Rect area = root.max_rect();
  const Vec2 size{440, 150};
  const Rect box = Rect::from_min_size(area.center() - size * 0.5f, size);
  Ui notice = root.child(box, root.direction(), "tray-notice");
  notice.painter().rect_filled(box, 0, visuals.window_fill);
  const std::string message(
      text::tr("Vakro Launcher is still running in the tray. Right-click the tray icon and choose Exit to "
               "quit completely."));
  TextFormat format = TextFormat::of(body_font(root));
  format.wrap_width = size.x - 32;
  const TextBlock block = layout_text(root.context(), message, format);
  notice.painter().text(box.min + Vec2{16, 16}, block, visuals.text_colour());
  notice.allocate_rect(Rect::from_min_size(box.min + Vec2{16, 16}, block.size), Sense::hover())
      .widget_info(WidgetType::Label, message);
  const float top = box.max.y - 52;
  TrayNoticeChoice answer = TrayNoticeChoice::Undecided;
  if (button(notice, Rect::from_min_size({box.min.x + 16, top}, {120, 36}), text::tr("OK"))) {
    answer = TrayNoticeChoice::Acknowledged;
  }
  if (button(notice, Rect::from_min_size({box.min.x + 150, top}, {274, 36}),
             text::tr("Don't keep running in the tray"))) {
    answer = TrayNoticeChoice::StopKeepingInTray;
  }
  return answer;
}

}  // namespace vakro::ui::frame
