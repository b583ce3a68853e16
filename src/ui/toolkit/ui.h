#pragma once
// A layout area: where the next widget goes (a cursor moving in one
// direction inside the available rectangle), the painter of its layer and
// the interaction of what it places. Allocations are exact: a widget gets
// the size it asks for, and the cursor moves by that size and the spacing.
#include <string>
#include <string_view>

#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/painter.h"

namespace vakro::ui {

enum class Direction : std::uint8_t { LeftToRight, RightToLeft, TopDown, BottomUp };

struct Sense {
  bool click = false;
  bool drag = false;
  static Sense hover() { return {}; }
  static Sense clicks() { return {true, false}; }
  static Sense drags() { return {false, true}; }
};

struct Response {
  Id id;
  Rect rect;
  bool enabled = true;
  bool hovered = false;
  bool pressed = false;            // the primary button went down on it this pass
  bool held = false;               // the primary button is down and went down on it
  bool clicked = false;            // released on it after it was pressed on it
  bool secondary_clicked = false;  // the same with the secondary button
  GuiContext* context = nullptr;

  // Shows this cursor while hovered.
  const Response& on_hover_cursor(CursorIcon cursor) const;
  // Enters the widget into the pass's accessibility record.
  const Response& widget_info(WidgetType type, std::string label,
                              std::optional<bool> selected = std::nullopt) const;
};

class Ui {
 public:
  Ui(GuiContext& context, LayerId layer, Rect max_rect, Direction direction, Id id);

  GuiContext& context() const { return *context_; }
  const Style& style() const { return context_->style(); }
  const LayerId& layer() const { return layer_; }
  Id id() const { return id_; }
  Id make_id(std::string_view source) const { return id_.with(source); }
  Direction direction() const { return direction_; }
  const Rect& max_rect() const { return max_rect_; }
  Rect available_rect() const;
  Vec2 available_size() const { return available_rect().size(); }
  Vec2 cursor() const { return cursor_; }
  // What the placed widgets cover.
  const Rect& min_rect() const { return min_rect_; }
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }
  const Rect& clip_rect() const { return clip_; }
  void set_clip_rect(const Rect& clip) { clip_ = clip; }

  Painter painter() const { return {*context_, layer_, clip_}; }
  // Exactly `size`, at the cursor, then the cursor moves past it.
  std::pair<Rect, Response> allocate_exact_size(Vec2 size, Sense sense);
  Response allocate_rect(const Rect& rect, Sense sense);
  Response interact(const Rect& rect, Id id, Sense sense) const;
  void add_space(float amount);
  // A nested area filling `rect`, its own cursor running in `direction`.
  Ui child(const Rect& rect, Direction direction, std::string_view id_source) const;

 private:
  void advance(const Rect& placed);

  GuiContext* context_;
  LayerId layer_;
  Rect max_rect_;
  Rect clip_;
  Direction direction_;
  Id id_;
  Vec2 cursor_;
  Rect min_rect_ = Rect::nothing();
  bool enabled_ = true;
  std::uint64_t next_auto_id_ = 0;
};

// The whole screen in the background layer, with the window margin.
[[nodiscard]] Ui root_ui(GuiContext& context);

}  // namespace vakro::ui
