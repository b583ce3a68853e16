#pragma once
// A layout area: where the next widget goes (a cursor moving in one
// direction inside the available rectangle), its reading direction and the
// alignment of its items (handed on to the areas made inside it), the
// painter of its layer and the interaction of what it places. Allocations
// are exact: a widget gets the size it asks for, and the cursor moves by
// that size and the spacing. An interactive widget's id comes from what it
// is (its label, an app id, a key), never from its place in the pass.
#include <optional>
#include <string>
#include <string_view>

#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/painter.h"

namespace vakro::ui {

enum class Direction : std::uint8_t { LeftToRight, RightToLeft, TopDown, BottomUp };

// Where an item sits across the area's direction.
enum class CrossAlign : std::uint8_t { Start, Center, End };

struct AreaLayout {
  CrossAlign cross = CrossAlign::Start;
  std::optional<float> item_spacing;  // along the area's direction; none: the style's
  bool operator==(const AreaLayout&) const = default;
};

struct Response {
  Id id;
  Rect rect;
  bool enabled = true;
  bool hovered = false;
  bool pressed = false;  // the primary button went down on it this pass
  bool held = false;     // the primary button is down and went down on it
  bool clicked = false;  // released on it after it was pressed on it, or Enter or Space while focused
  bool secondary_clicked = false;  // the same with the secondary button
  bool dragged = false;            // held and moved past the click slop
  bool drag_started = false;       // it passed the slop this pass
  bool drag_stopped = false;       // released after a drag
  Vec2 drag_delta;                 // pointer movement this pass while dragged
  int click_count = 0;             // with a click: 1, 2 for a double click, ...
  bool changed = false;            // the widget changed its value this pass
  bool has_focus = false;
  GuiContext* context = nullptr;

  bool double_clicked() const { return clicked && click_count == 2; }
  void mark_changed() { changed = true; }
  // Shows this cursor while hovered.
  const Response& on_hover_cursor(CursorIcon cursor) const;
  // Enters the widget into the pass's accessibility record.
  const Response& widget_info(WidgetType type, std::string label,
                              std::optional<bool> selected = std::nullopt) const;
  void request_focus() const;
  // What the widget is filled with, for its focus ring to stand out from.
  const Response& focus_fill(Colour fill) const;
  // The widget shows no focus ring.
  const Response& without_focus_ring() const;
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
  bool placed_any() const { return min_rect_.min.x <= min_rect_.max.x; }
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }
  const Rect& clip_rect() const { return clip_; }
  void set_clip_rect(const Rect& clip) { clip_ = clip; }

  // The reading direction: right to left for Arabic text and rows.
  bool rtl() const { return rtl_; }
  void set_rtl(bool rtl) { rtl_ = rtl; }
  const AreaLayout& layout() const { return layout_; }
  void set_layout(const AreaLayout& layout) { layout_ = layout; }
  // The modal or popup the area lies in, and the innermost scroll area.
  std::optional<Id> focus_scope() const { return focus_scope_; }
  void set_focus_scope(std::optional<Id> scope) { focus_scope_ = scope; }
  std::optional<Id> scroll_area() const { return scroll_area_; }
  void set_scroll_area(std::optional<Id> scroll) { scroll_area_ = scroll; }

  Painter painter() const { return {*context_, layer_, clip_}; }
  // Exactly `size`, at the cursor, then the cursor moves past it. The
  // widget's id is `id_source` within this area.
  std::pair<Rect, Response> allocate_exact_size(Vec2 size, Sense sense, std::string_view id_source);
  std::pair<Rect, Response> allocate_exact_size(Vec2 size, Sense sense, Id id);
  Response allocate_rect(const Rect& rect, Sense sense, std::string_view id_source);
  Response allocate_rect(const Rect& rect, Sense sense, Id id);
  // Room for what takes no pointer (text, gaps): hover only.
  std::pair<Rect, Response> allocate_exact_size(Vec2 size, Sense sense);
  Response allocate_rect(const Rect& rect, Sense sense);
  Response interact(const Rect& rect, Id id, Sense sense) const;
  void add_space(float amount);
  // A nested area filling `rect`, its own cursor running in `direction`;
  // it reads in this area's direction with this area's alignment.
  Ui child(const Rect& rect, Direction direction, std::string_view id_source) const;
  Ui child(const Rect& rect, Direction direction, Id id) const;
  // The row direction that reads in this area's direction.
  Direction row_direction() const { return rtl_ ? Direction::RightToLeft : Direction::LeftToRight; }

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
  bool rtl_ = false;
  AreaLayout layout_;
  std::optional<Id> focus_scope_;
  std::optional<Id> scroll_area_;
};

// The whole screen in the background layer, with the window margin.
[[nodiscard]] Ui root_ui(GuiContext& context);

}  // namespace vakro::ui
