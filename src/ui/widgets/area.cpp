#include "ui/widgets/area.h"

#include <algorithm>
#include <cmath>

#include "text/language.h"

namespace vakro::ui {
namespace {

Id layout_key(const Ui& ui) {
  return ui.id().with("vakro-area-layout");
}

float cross_position(float start, float end, float extent, CrossAlign align) {
  switch (align) {
    case CrossAlign::Start:
      return start;
    case CrossAlign::Center:
      return std::max(start, start + (end - start - extent) / 2);
    case CrossAlign::End:
      return end - extent;
  }
  return start;
}

}  // namespace

void set_area_layout(Ui& ui, const AreaLayout& layout) {
  ui.context().memory<AreaLayout>(layout_key(ui)) = layout;
}

AreaLayout area_layout(const Ui& ui) {
  return ui.context().memory<AreaLayout>(layout_key(ui));
}

bool prefers_rtl(const Ui& ui) {
  const bool vertical = ui.direction() == Direction::TopDown || ui.direction() == Direction::BottomUp;
  return ui.direction() == Direction::RightToLeft || (vertical && area_layout(ui).cross == CrossAlign::End);
}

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

std::pair<Rect, Response> allocate_widget(Ui& ui, Vec2 size, Sense sense) {
  const AreaLayout layout = area_layout(ui);
  if (layout == AreaLayout{}) return ui.allocate_exact_size(size, sense);
  const bool first = !(ui.min_rect().min.x <= ui.min_rect().max.x);
  const Rect rect = next_widget_rect(ui.direction(), ui.max_rect(), ui.cursor(), first,
                                     ui.style().spacing.item_spacing, layout, size);
  return {rect, ui.allocate_rect(rect, sense)};
}

const ThemePalette& palette(const GuiContext& context) {
  return context.dark_mode() ? kDarkPalette : kLightPalette;
}

bool arabic_interface() {
  return text::current_language().code == "ar";
}

Colour scale_colour(Colour colour, double factor) {
  auto scale = [factor](std::uint8_t byte) {
    const double scaled = std::floor(static_cast<double>(byte) * factor + 0.5);
    return static_cast<std::uint8_t>(std::clamp(scaled, 0.0, 255.0));
  };
  return {scale(colour.r), scale(colour.g), scale(colour.b), scale(colour.a)};
}

void describe(const Response& response, WidgetType type, std::string label, bool enabled,
              std::optional<bool> selected) {
  if (response.context == nullptr) return;
  response.context->record_widget({type, std::move(label), enabled, selected, response.rect, response.id});
}

}  // namespace vakro::ui
