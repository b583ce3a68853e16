#include "ui/toolkit/ui.h"

namespace vakro::ui {

const Response& Response::on_hover_cursor(CursorIcon cursor) const {
  if (hovered && context != nullptr) context->set_cursor(cursor);
  return *this;
}

const Response& Response::widget_info(WidgetType type, std::string label,
                                      std::optional<bool> selected) const {
  if (context != nullptr) context->record_widget({type, std::move(label), enabled, selected, rect, id});
  return *this;
}

Ui::Ui(GuiContext& context, LayerId layer, Rect max_rect, Direction direction, Id id)
    : context_(&context),
      layer_(layer),
      max_rect_(max_rect),
      clip_(max_rect),
      direction_(direction),
      id_(id) {
  switch (direction) {
    case Direction::LeftToRight:
    case Direction::TopDown:
      cursor_ = max_rect.min;
      break;
    case Direction::RightToLeft:
      cursor_ = {max_rect.max.x, max_rect.min.y};
      break;
    case Direction::BottomUp:
      cursor_ = {max_rect.min.x, max_rect.max.y};
      break;
  }
}

Rect Ui::available_rect() const {
  switch (direction_) {
    case Direction::LeftToRight:
      return {{cursor_.x, max_rect_.min.y}, max_rect_.max};
    case Direction::RightToLeft:
      return {max_rect_.min, {cursor_.x, max_rect_.max.y}};
    case Direction::TopDown:
      return {{max_rect_.min.x, cursor_.y}, max_rect_.max};
    case Direction::BottomUp:
      return {max_rect_.min, {max_rect_.max.x, cursor_.y}};
  }
  return max_rect_;
}

void Ui::advance(const Rect& placed) {
  const Vec2 spacing = style().spacing.item_spacing;
  switch (direction_) {
    case Direction::LeftToRight:
      cursor_.x = placed.max.x + spacing.x;
      break;
    case Direction::RightToLeft:
      cursor_.x = placed.min.x - spacing.x;
      break;
    case Direction::TopDown:
      cursor_.y = placed.max.y + spacing.y;
      break;
    case Direction::BottomUp:
      cursor_.y = placed.min.y - spacing.y;
      break;
  }
  min_rect_ = min_rect_.unite(placed);
}

std::pair<Rect, Response> Ui::allocate_exact_size(Vec2 size, Sense sense) {
  Rect rect;
  switch (direction_) {
    case Direction::LeftToRight:
    case Direction::TopDown:
      rect = Rect::from_min_size(cursor_, size);
      break;
    case Direction::RightToLeft:
      rect = Rect::from_min_size({cursor_.x - size.x, cursor_.y}, size);
      break;
    case Direction::BottomUp:
      rect = Rect::from_min_size({cursor_.x, cursor_.y - size.y}, size);
      break;
  }
  advance(rect);
  return {rect, interact(rect, id_.with(next_auto_id_++), sense)};
}

Response Ui::allocate_rect(const Rect& rect, Sense sense) {
  advance(rect);
  return interact(rect, id_.with(next_auto_id_++), sense);
}

Response Ui::interact(const Rect& rect, Id id, Sense sense) const {
  Response response;
  response.id = id;
  response.rect = rect;
  response.enabled = enabled_;
  response.context = context_;
  GuiContext& context = *context_;
  const PointerState& pointer = context.pointer();
  const Rect visible = rect.intersect(clip_);
  const bool over = pointer.position && visible.contains(*pointer.position);
  const auto top = over ? context.layer_at(*pointer.position) : std::nullopt;
  const bool on_top = !top || *top == layer_;
  auto& active = context.active_id();
  auto& secondary = context.secondary_id();
  response.hovered = over && on_top && (!active || *active == id);
  if (!enabled_ || !(sense.click || sense.drag)) {
    response.hovered = response.hovered && enabled_;
    return response;
  }
  const int primary = static_cast<int>(PointerButton::Primary);
  const int second = static_cast<int>(PointerButton::Secondary);
  if (response.hovered && pointer.pressed[primary]) {
    active = id;
    response.pressed = true;
  }
  if (over && on_top && pointer.pressed[second]) secondary = id;
  const bool mine = active && *active == id;
  response.held = mine && pointer.down[primary];
  response.clicked = sense.click && mine && pointer.released[primary] && over;
  response.secondary_clicked =
      sense.click && secondary && *secondary == id && pointer.released[second] && over;
  return response;
}

void Ui::add_space(float amount) {
  switch (direction_) {
    case Direction::LeftToRight:
      cursor_.x += amount;
      break;
    case Direction::RightToLeft:
      cursor_.x -= amount;
      break;
    case Direction::TopDown:
      cursor_.y += amount;
      break;
    case Direction::BottomUp:
      cursor_.y -= amount;
      break;
  }
}

Ui Ui::child(const Rect& rect, Direction direction, std::string_view id_source) const {
  Ui child(*context_, layer_, rect, direction, id_.with(id_source));
  child.clip_ = clip_.intersect(rect);
  child.enabled_ = enabled_;
  return child;
}

Ui root_ui(GuiContext& context) {
  const LayerId layer = LayerId::background();
  const Rect screen = context.screen_rect();
  context.set_layer_area(layer, screen);
  const float margin = context.style().spacing.window_margin;
  Ui ui(context, layer, screen.shrink(margin), Direction::TopDown, Id::from("root"));
  ui.set_clip_rect(screen);
  return ui;
}

}  // namespace vakro::ui
