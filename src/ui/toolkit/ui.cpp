/*
 * Places widgets along a moving cursor and works out what the pointer and keyboard do to them. An
 * allocation builds a rectangle at the cursor, moves the cursor past it, claims the id from the
 * context and hands both to interact, which returns the Response. The active widget, the focus and
 * the widget list live in the shared GuiContext, so areas made in the same pass compete for one
 * pointer. The order of calls therefore matters: a press handled for one widget changes what the
 * widgets after it see.
 */
#include "ui/toolkit/ui.h"

#include <algorithm>
#include <cassert>

namespace vakro::ui {

// A default-built Response has no context, so this and the other methods that reach for it then do
// nothing.
const Response& Response::on_hover_cursor(CursorIcon cursor) const {
  if (hovered && context != nullptr) context->set_cursor(cursor);
  return *this;
}

const Response& Response::widget_info(WidgetType type, std::string label,
                                      std::optional<bool> selected) const {
  if (context != nullptr)
    context->record_widget({type, std::move(label), enabled, selected, rect, id, {}, false});
  return *this;
}

void Response::request_focus() const {
  if (context != nullptr) context->request_focus(id);
}

const Response& Response::focus_fill(Colour fill) const {
  if (context != nullptr) context->set_focus_fill(id, fill);
  return *this;
}

const Response& Response::without_focus_ring() const {
  if (context != nullptr) context->hide_focus_ring(id);
  return *this;
}

Ui::Ui(GuiContext& context, LayerId layer, Rect max_rect, Direction direction, Id id)
    : context_(&context),
      layer_(layer),
      max_rect_(max_rect),
      clip_(max_rect),
      direction_(direction),
      id_(id) {
  // The cursor marks the edge the next widget grows from: its right edge when running right to
  // left, its bottom edge when running bottom up.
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

// Cuts the area only along its direction and leaves the full extent across it. Nothing is clamped,
// so a cursor past the far edge gives a rectangle whose min exceeds its max.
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

// Sets the cursor from the placed rectangle's edge instead of adding to it, so a rectangle placed
// elsewhere carries the cursor along. Running top down with a spacing of 3, a widget from y 10 to
// 28 leaves the cursor at 31. min_rect_ takes in the widget but not the spacing.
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

std::pair<Rect, Response> Ui::allocate_exact_size(Vec2 size, Sense sense, Id id) {
  Rect rect;
  switch (direction_) {
    case Direction::LeftToRight:
    case Direction::TopDown:
      rect = Rect::from_min_size(cursor_, size);
      break;
    case Direction::RightToLeft:
      // The size is subtracted first because the cursor is the right edge: at x 200 a width of 40
      // covers 160 to 200, and a spacing of 8 then puts the cursor at 152.
      rect = Rect::from_min_size({cursor_.x - size.x, cursor_.y}, size);
      break;
    case Direction::BottomUp:
      rect = Rect::from_min_size({cursor_.x, cursor_.y - size.y}, size);
      break;
  }
  advance(rect);
  return {rect, interact(rect, context_->claim_id(id), sense)};
}

std::pair<Rect, Response> Ui::allocate_exact_size(Vec2 size, Sense sense, std::string_view id_source) {
  return allocate_exact_size(size, sense, id_.with(id_source));
}

std::pair<Rect, Response> Ui::allocate_exact_size(Vec2 size, Sense sense) {
  // Such allocations share one id source per area. Interactive widgets sharing an id would become
  // active and focused together.
  assert(!sense.interactive() && "an interactive widget needs an id of its own");
  return allocate_exact_size(size, sense, id_.with("vakro-space"));
}

// The rectangle is taken as given, without a check against the cursor or the space left.
Response Ui::allocate_rect(const Rect& rect, Sense sense, Id id) {
  advance(rect);
  return interact(rect, context_->claim_id(id), sense);
}

Response Ui::allocate_rect(const Rect& rect, Sense sense, std::string_view id_source) {
  return allocate_rect(rect, sense, id_.with(id_source));
}

Response Ui::allocate_rect(const Rect& rect, Sense sense) {
  assert(!sense.interactive() && "an interactive widget needs an id of its own");
  return allocate_rect(rect, sense, id_.with("vakro-space"));
}

Response Ui::interact(const Rect& rect, Id id, Sense sense) const {
  Response response;
  response.id = id;
  response.rect = rect;
  response.enabled = enabled_;
  response.context = context_;
  GuiContext& context = *context_;
  InputState& input = context.input();
  const PointerState& pointer = input.pointer();
  // Only the part inside the clip takes the pointer, so a widget scrolled half out of view does
  // not react where it is hidden.
  const Rect visible = rect.intersect(clip_);
  const bool shown = visible.is_positive();
  const bool over = pointer.position && shown && visible.contains(*pointer.position);
  const auto top = over ? context.layer_at(*pointer.position) : std::nullopt;
  // Being above the layer found at the pointer also counts as on top, as does finding no layer
  // there.
  const bool on_top = !top || *top == layer_ || context.layers().above(layer_, *top);
  auto& active = context.active_id();
  auto& secondary = context.secondary_id();
  // While some widget is active the others do not hover, so dragging across them lights nothing
  // up.
  bool hover = over && on_top && (!active || *active == id);
  if (sense.interactive()) {
    // Disabled widgets are entered too, as enabled_ is not looked at until later.
    if (shown) context.layers().add_widget({id, layer_, visible});
    // The widget on top as the last pass drew it takes the pointer.
    const auto& hit = context.layers().hovered_widget();
    hover = hover && (!hit || hit->id == id);
  }
  response.has_focus = context.focused() == id;
  if (sense.focusable && enabled_) {
    // Registered with the full rectangle even when it is clipped away, so scrolled-out widgets are
    // still made known to the focus handling.
    context.register_focusable(id, focus_scope_, layer_, rect, clip_);
    if (response.has_focus) context.note_focused_rect(id, scroll_area_, rect);
  }
  // Leaves before any press is handled: a disabled widget reports no hover and cannot become
  // active, and a non-interactive one reports hover alone.
  if (!enabled_ || !sense.interactive()) {
    response.hovered = hover && enabled_;
    return response;
  }
  response.hovered = hover;
  constexpr int kPrimary = static_cast<int>(PointerButton::Primary);
  constexpr int kSecondary = static_cast<int>(PointerButton::Secondary);
  if (hover && pointer.pressed[kPrimary]) {
    active = id;
    response.pressed = true;
    if (sense.focusable) context.focus_by_press(id);
  }
  if (hover && pointer.pressed[kSecondary]) secondary = id;
  // active is a reference into the context, so a press handled just above already counts here and
  // held is true in the same pass.
  const bool mine = active && *active == id;
  const bool moved = input.moved_since_press();
  response.held = mine && pointer.down[kPrimary];
  if (sense.drag && mine) {
    response.dragged = pointer.down[kPrimary] && moved;
    response.drag_started = response.dragged && input.drag_began();
    response.drag_delta = response.dragged ? pointer.delta : Vec2{};
    // Needs movement as well as the release; a press released in place ends no drag.
    response.drag_stopped = pointer.released[kPrimary] && moved;
  }
  if (sense.click && mine && pointer.released[kPrimary]) {
    // A release where it was pressed clicks even when the layout moved
    // the widget away meanwhile; a drag never clicks.
    response.clicked = sense.drag ? !moved : (over || !moved);
    if (response.clicked) response.click_count = std::max(1, input.click_count());
  }
  // Stricter than the primary button: the release must be over the widget, even when the pointer
  // has not moved.
  response.secondary_clicked =
      sense.click && secondary && *secondary == id && pointer.released[kSecondary] && over;
  // Skipped when the pointer already clicked in this pass, so the keys stay unconsumed then. An
  // inactive focus scope, such as an area behind a modal, gets no key clicks.
  if (sense.click && sense.keys_click && response.has_focus && context.scope_active(focus_scope_) &&
      !response.clicked) {
    // Evaluation stops at the first key found, so one pass consumes at most one of the three here.
    const bool activated = context.consume_key(keys::kEnter) || context.consume_key(keys::kKeypadEnter) ||
                           context.consume_key(keys::kSpace);
    if (activated) {
      response.clicked = true;
      // Key clicks count as single ones, so they never make a double click.
      response.click_count = 1;
    }
  }
  // What a click changes may already be drawn in this pass: one more pass
  // shows it, as no further input may come to wake the window.
  if (response.clicked || response.secondary_clicked) context.request_repaint();
  return response;
}

// Moves the cursor by exactly the amount, without item spacing, and leaves min_rect_ alone: an
// area holding only space still reports nothing placed.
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
  return child(rect, direction, id_.with(id_source));
}

// The parent's cursor does not move, so the caller has to allocate the rectangle itself if later
// widgets must not overlap it. Settings are copied at this moment, and later changes to the parent
// do not reach the child.
Ui Ui::child(const Rect& rect, Direction direction, Id id) const {
  Ui child(*context_, layer_, rect, direction, id);
  // Intersecting keeps nested areas from drawing or taking the pointer outside their parent's
  // clip.
  child.clip_ = clip_.intersect(rect);
  child.enabled_ = enabled_;
  child.rtl_ = rtl_;
  child.layout_ = layout_;
  child.focus_scope_ = focus_scope_;
  child.scroll_area_ = scroll_area_;
  return child;
}

Ui root_ui(GuiContext& context) {
  const LayerId layer = LayerId::background();
  const Rect screen = context.screen_rect();
  context.set_layer_area(layer, screen);
  const float margin = context.style().spacing.window_margin;
  Ui ui(context, layer, screen.shrink_within(margin), Direction::TopDown, Id::from("root"));
  // The constructor clipped to the rectangle inside the margin; widening it to the screen lets
  // painting reach into the margin.
  ui.set_clip_rect(screen);
  return ui;
}

}  // namespace vakro::ui
