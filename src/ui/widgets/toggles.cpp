/*
 * Draws check boxes, switches and radio buttons, most of it through one shared step:
 * mark_and_label() reserves the space, paints the label and returns where the mark goes. The
 * caller then paints the mark and enters the widget in the accessibility record. Check boxes and
 * switches flip the caller's value before painting, so a click shows in the same pass; a radio
 * button only reports the click and leaves the value alone.
 */
#include "ui/widgets/toggles.h"

#include <algorithm>

#include "ui/widgets/area.h"
#include "ui/widgets/bidi_layout.h"

namespace vakro::ui {
namespace {

enum class Mark : std::uint8_t { Box, Switch, Radio };

// The order sets the priority: a disabled widget looks disabled even under the pointer, and a held
// one looks held although it is hovered too. The result refers into `visuals`, which must outlive
// it.
const WidgetVisuals& look(const Visuals& visuals, const Response& response) {
  if (!response.enabled) return visuals.noninteractive;
  if (response.held) return visuals.active;
  if (response.hovered) return visuals.hovered;
  return visuals.inactive;
}

// The mark at the reading start, the label after it; returns the response
// and the mark's square.
std::pair<Response, Rect> mark_and_label(Ui& ui, std::string_view label, Vec2 mark_size) {
  const Style& style = ui.style();
  // Laid out before the space is reserved, because the label's width is part of the size asked
  // for.
  const BidiLayout layout =
      layout_bidi_text(ui.context(), label, ui.rtl(), style.font(TextStyle::Body), kUnlimitedWidth, ui.rtl());
  // Without a label the gap goes too, leaving the width of the mark alone.
  const float gap = label.empty() ? 0.0f : style.spacing.icon_spacing + 2;
  const Vec2 size{mark_size.x + gap + layout.width,
                  std::max({mark_size.y, layout.height, style.spacing.interact_size.y})};
  const auto [rect, response] = allocate_widget(ui, size, Sense::clicks(), label);
  const float y = rect.center().y;
  // In a rectangle from 0 to 100 with a mark of 16 and a gap of 8, the mark takes 0 to 16 and the
  // text 24 to 100; right to left, the mark takes 84 to 100 and the text 0 to 76.
  const Rect mark =
      ui.rtl() ? Rect{{rect.max.x - mark_size.x, y - mark_size.y / 2}, {rect.max.x, y + mark_size.y / 2}}
               : Rect{{rect.min.x, y - mark_size.y / 2}, {rect.min.x + mark_size.x, y + mark_size.y / 2}};
  const Rect text =
      ui.rtl() ? Rect{{rect.min.x, y - layout.height / 2}, {mark.min.x - gap, y + layout.height / 2}}
               : Rect{{mark.max.x + gap, y - layout.height / 2}, {rect.max.x, y + layout.height / 2}};
  const Colour colour =
      response.enabled ? style.visuals.text_colour() : style.visuals.noninteractive.fg_stroke.colour;
  paint_bidi_layout(layout, ui.painter(), text, ui.rtl() ? Align::Right : Align::Left, colour);
  return {response, mark};
}

// Toggles on a click and paints the box; enters it into the record under `label`.
Response check_box_mark(Ui& ui, Response response, const Rect& mark, bool& checked, std::string_view label) {
  // The flip must come before the painting and the record below, which both read `checked`.
  // `response` is a copy, so the change mark reaches the caller only through the return value.
  if (response.clicked) {
    checked = !checked;
    response.mark_changed();
  }
  const Visuals& visuals = ui.style().visuals;
  const WidgetVisuals& v = look(visuals, response);
  const Painter painter = ui.painter();
  painter.rect_filled(mark, Rounding::same(v.rounding), checked ? visuals.selection.bg_fill : v.bg_fill);
  painter.rect_stroke(mark, Rounding::same(v.rounding), v.bg_stroke);
  if (checked) {
    const Vec2 c = mark.center();
    // Offsets from the centre of the 16-point box, with y growing downwards: the middle point is
    // the foot of the tick.
    const Vec2 tick[3] = {c + Vec2{-4, 0}, c + Vec2{-1, 3}, c + Vec2{4, -3}};
    painter.path(tick, false, {2.0f, v.fg_stroke.colour});
  }
  ui.context().record_widget({WidgetType::CheckBox, std::string(label), response.enabled, checked,
                              response.rect, response.id, checked ? "checked" : "unchecked"});
  return response;
}

}  // namespace

Response check_box(Ui& ui, bool& checked, std::string_view label) {
  const auto [response, mark] = mark_and_label(ui, label, {16, 16});
  return check_box_mark(ui, response, mark, checked, label);
}

Response check_box_unlabelled(Ui& ui, bool& checked, std::string_view accessible_label) {
  constexpr Vec2 kMark{16, 16};
  // The click area is as tall as the style's controls while the box stays 16 and is centred: in a
  // height of 24 it has 4 above and below.
  const Vec2 size{kMark.x, std::max(kMark.y, ui.style().spacing.interact_size.y)};
  const auto [rect, response] = allocate_widget(ui, size, Sense::clicks(), accessible_label);
  const Rect mark = Rect::from_min_size(rect.center() - Vec2{kMark.x / 2, kMark.y / 2}, kMark);
  return check_box_mark(ui, response, mark, checked, accessible_label);
}

Response toggle_switch(Ui& ui, bool& on, std::string_view label) {
  auto [response, track] = mark_and_label(ui, label, {32, 18});
  if (response.clicked) {
    on = !on;
    response.mark_changed();
  }
  GuiContext& context = ui.context();
  const Visuals& visuals = ui.style().visuals;
  const WidgetVisuals& v = look(visuals, response);
  // The knob slides towards the side that reads "on".
  const float t = context.animate_bool(response.id, on);
  // Mirrored right to left, so that "on" is at the left end. Only the knob is animated; the
  // track's fill follows `on` at once.
  const float along = ui.rtl() ? 1.0f - t : t;
  const Painter painter = ui.painter();
  const float radius = track.height() / 2;
  painter.rect_filled(track, Rounding::same(radius), on ? visuals.selection.bg_fill : v.bg_fill);
  painter.rect_stroke(track, Rounding::same(radius), v.bg_stroke);
  // Keeps the knob's centre one radius away from both ends: on the 32 by 18 track it travels from
  // 9 to 23, and its own radius of 6 leaves a rim of 3.
  const Vec2 knob{track.min.x + radius + along * (track.width() - 2 * radius), track.center().y};
  painter.circle_filled(knob, radius - 3, v.fg_stroke.colour);
  context.record_widget({WidgetType::ToggleSwitch, std::string(label), response.enabled, on, response.rect,
                         response.id, on ? "on" : "off"});
  return response;
}

// `selected` is a copy, so a click cannot change the dot drawn here. radio_value() assigns the new
// value after this returns, and the dot follows in the next pass.
Response radio_button(Ui& ui, bool selected, std::string_view label) {
  auto [response, mark] = mark_and_label(ui, label, {16, 16});
  const Visuals& visuals = ui.style().visuals;
  const WidgetVisuals& v = look(visuals, response);
  const Painter painter = ui.painter();
  const Vec2 c = mark.center();
  painter.circle_filled(c, 8, selected ? visuals.selection.bg_fill : v.bg_fill);
  painter.circle_stroke(c, 8, v.bg_stroke);
  if (selected) painter.circle_filled(c, 3.5f, v.fg_stroke.colour);
  ui.context().record_widget({WidgetType::RadioButton, std::string(label), response.enabled, selected,
                              response.rect, response.id, selected ? "selected" : "not selected"});
  return response;
}

}  // namespace vakro::ui
