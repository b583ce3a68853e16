/*
 * Turns an area's direction, cursor and layout into the rectangle of its next widget, and adds
 * small colour and accessibility helpers. allocate_widget leaves an area with the default layout
 * to the toolkit. For other layouts next_widget_rect finds the place along the direction,
 * cross_position the place across it, and the toolkit then reserves that rectangle.
 */
#include "ui/widgets/area.h"

#include <algorithm>
#include <cmath>

namespace vakro::ui {
namespace {

float cross_position(float start, float end, float extent, CrossAlign align) {
  switch (align) {
    case CrossAlign::Start:
      return start;
    case CrossAlign::Center:
      // An item larger than the space would get a negative offset, so it is held at start: in
      // 0..100 an extent of 40 stands at 30, and one of 140 at 0 instead of -20.
      return std::max(start, start + (end - start - extent) / 2);
    case CrossAlign::End:
      return end - extent;
  }
  return start;
}

}  // namespace

bool prefers_rtl(const Ui& ui) {
  const bool vertical = ui.direction() == Direction::TopDown || ui.direction() == Direction::BottomUp;
  return ui.rtl() || ui.direction() == Direction::RightToLeft ||
         (vertical && ui.layout().cross == CrossAlign::End);
}

// The first item has no gap before it, so it is not shifted. With a style spacing of 8 and an item
// spacing of 12 the shift is 4, added when running right or down and subtracted when running left
// or up. In those two the cursor marks the item's far edge, so its size comes off as well.
Rect next_widget_rect(Direction direction, const Rect& max_rect, Vec2 cursor, bool first, Vec2 style_spacing,
                      const AreaLayout& layout, Vec2 size) {
  // The cursor stands one style spacing past the last item; another
  // spacing replaces that one.
  const Vec2 shift = first || !layout.item_spacing ? Vec2{}
                                                   : Vec2{*layout.item_spacing - style_spacing.x,
                                                          *layout.item_spacing - style_spacing.y};
  switch (direction) {
    case Direction::LeftToRight:
      return Rect::from_min_size(
          {cursor.x + shift.x, cross_position(max_rect.min.y, max_rect.max.y, size.y, layout.cross)}, size);
    case Direction::RightToLeft:
      return Rect::from_min_size(
          {cursor.x - shift.x - size.x, cross_position(max_rect.min.y, max_rect.max.y, size.y, layout.cross)},
          size);
    case Direction::TopDown:
      return Rect::from_min_size(
          {cross_position(max_rect.min.x, max_rect.max.x, size.x, layout.cross), cursor.y + shift.y}, size);
    case Direction::BottomUp:
      return Rect::from_min_size(
          {cross_position(max_rect.min.x, max_rect.max.x, size.x, layout.cross), cursor.y - shift.y - size.y},
          size);
  }
  return Rect::from_min_size(cursor, size);
}

std::pair<Rect, Response> allocate_widget(Ui& ui, Vec2 size, Sense sense, std::string_view id_source) {
  const AreaLayout& layout = ui.layout();
  if (layout == AreaLayout{}) return ui.allocate_exact_size(size, sense, id_source);
  const Rect rect = next_widget_rect(ui.direction(), ui.max_rect(), ui.cursor(), !ui.placed_any(),
                                     ui.style().spacing.item_spacing, layout, size);
  return {rect, ui.allocate_rect(rect, sense, id_source)};
}

const ThemePalette& palette(const GuiContext& context) {
  return context.dark_mode() ? kDarkPalette : kLightPalette;
}

Colour scale_colour(Colour colour, double factor) {
  // Alpha is scaled along with the colour bytes: a factor of 0.6 turns 255 into floor(153.5) =
  // 153.
  auto scale = [factor](std::uint8_t byte) {
    const double scaled = std::floor(static_cast<double>(byte) * factor + 0.5);
    return static_cast<std::uint8_t>(std::clamp(scaled, 0.0, 255.0));
  };
  return {scale(colour.r), scale(colour.g), scale(colour.b), scale(colour.a)};
}

void describe(const Response& response, WidgetType type, std::string label, bool enabled,
              std::optional<bool> selected) {
  // A response without a context has no record to enter the widget into.
  if (response.context == nullptr) return;
  response.context->record_widget(
      {type, std::move(label), enabled, selected, response.rect, response.id, {}, false});
}

}  // namespace vakro::ui
