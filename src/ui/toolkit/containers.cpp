/*
 * Lays out and paints the panels, frames and floating areas of an immediate-mode interface. Panels
 * divide one rectangle, the context's panel space: a top, bottom or side panel cuts its strip from
 * it before its content runs, so the order of the show calls decides the layout, and the central
 * panel takes what remains. Sizes that depend on content are known after the content has run; they
 * are kept in the context's memory under the widget's id, used in the next pass, and a change asks
 * for a repaint. show_frame needs no kept size, as it paints its background after the content.
 */
#include "ui/toolkit/containers.h"

#include <algorithm>
#include <cmath>

namespace vakro::ui {
namespace {

// The height of a top or bottom panel or the width of a side panel, kept between passes. While it
// is negative, TopBottomPanel falls back on its minimum and SidePanel on its default width.
struct PanelSize {
  float value = -1;  // none kept yet
};

// `known` tells an area measured as empty from one not yet measured; the size is zero in both
// cases.
struct AreaSize {
  Vec2 size;
  bool known = false;
};

const Stroke& separator_stroke(const Style& style) {
  return style.visuals.noninteractive.bg_stroke;
}

// The height the content covered, with the frame's margins.
float covered_height(const Ui& content, const Rect& inner, const Margin& margin) {
  // Content that placed nothing ends at the inner top, which leaves the margins alone. Content
  // reaching 30 below it, with margins of 6, gives 30 + 6 + 6 = 42.
  const float bottom = content.placed_any() ? content.min_rect().max.y : inner.min.y;
  return std::max(0.0f, bottom - inner.min.y) + margin.top + margin.bottom;
}

// The new Ui takes reading direction, enabled state and focus scope from the parent here. The clip
// is a separate argument because it differs from the layout rectangle: a panel clips to its outer
// edge, margins included.
Ui content_ui(const Ui& parent, const LayerId& layer, const Rect& rect, Id id, const Rect& clip) {
  Ui ui(parent.context(), layer, rect, Direction::TopDown, id);
  ui.set_clip_rect(clip);
  ui.set_rtl(parent.rtl());
  ui.set_enabled(parent.enabled());
  ui.set_focus_scope(parent.focus_scope());
  return ui;
}

}  // namespace

Rect inset(const Rect& rect, const Margin& m) {
  Rect out{{rect.min.x + m.left, rect.min.y + m.top}, {rect.max.x - m.right, rect.max.y - m.bottom}};
  // Margins wider than the rectangle collapse it: 0 to 10 with margins of 8 gives 8 to 2, held at
  // 8 to 8.
  out.max.x = std::max(out.max.x, out.min.x);
  out.max.y = std::max(out.max.y, out.min.y);
  return out;
}

Frame Frame::panel(const Style& style) {
  Frame frame;
  frame.inner_margin = Margin::same(style.spacing.window_margin);
  frame.fill = style.visuals.panel_fill;
  return frame;
}

Frame Frame::popup(const Style& style) {
  Frame frame;
  frame.inner_margin = Margin::same(style.spacing.menu_margin);
  frame.fill = style.visuals.window_fill;
  frame.stroke = style.visuals.window_stroke;
  frame.rounding = Rounding::same(style.visuals.menu_rounding);
  frame.shadow = style.visuals.popup_shadow;
  return frame;
}

Frame Frame::modal(const Style& style) {
  Frame frame = popup(style);
  frame.inner_margin = Margin::same(kModalMargin);
  return frame;
}

Frame Frame::group(const Style& style) {
  Frame frame;
  frame.inner_margin = Margin::same(6);
  frame.stroke = style.visuals.noninteractive.bg_stroke;
  frame.rounding = Rounding::same(style.visuals.noninteractive.rounding);
  return frame;
}

void Frame::paint(const Painter& painter, const Rect& outer) const {
  painter.shadow(outer, rounding, shadow);
  painter.rect_filled(outer, rounding, fill);
  painter.rect_stroke(outer, rounding, stroke);
}

// Once this is set, show uses neither the minimum nor the kept height, and leaves the kept height
// as it was.
TopBottomPanel& TopBottomPanel::exact_height(float height) {
  exact_ = std::max(0.0f, height);
  return *this;
}

TopBottomPanel& TopBottomPanel::min_height(float height) {
  min_ = std::max(0.0f, height);
  return *this;
}

TopBottomPanel& TopBottomPanel::frame(const Frame& frame) {
  frame_ = frame;
  return *this;
}

TopBottomPanel& TopBottomPanel::show_separator(bool show) {
  separator_ = show;
  return *this;
}

Rect TopBottomPanel::show(Ui& parent, const std::function<void(Ui&)>& content) {
  GuiContext& context = parent.context();
  const Style& style = context.style();
  const Frame frame = frame_.value_or(Frame::panel(style));
  // A reference: the cut made below is what the next panel sees.
  Rect& space = context.panel_space();
  PanelSize& kept = context.memory<PanelSize>(id_);
  // In the first pass the kept value is -1, so the default minimum gives 20. If the content then
  // measures 42, the next pass uses 42.
  float height = exact_.value_or(std::max(min_, kept.value));
  // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
  height = std::clamp(height, 0.0f, std::max(0.0f, space.height()));
  const Rect rect = top_ ? Rect{space.min, {space.max.x, space.min.y + height}}
                         : Rect{{space.min.x, space.max.y - height}, space.max};
  if (top_) {
    space.min.y = rect.max.y;
  } else {
    space.max.y = rect.min.y;
  }
  const LayerId layer = LayerId::background();
  const Painter painter(context, layer, rect);
  frame.paint(painter, rect);
  const Rect inner = inset(rect, frame.inner_margin);
  Ui ui = content_ui(parent, layer, inner, id_, rect);
  if (content) content(ui);
  if (!exact_) {
    const float wanted = std::max(min_, covered_height(ui, inner, frame.inner_margin));
    if (wanted != kept.value) {
      kept.value = wanted;
      context.request_repaint();
    }
  }
  if (separator_) {
    // Half a point inside the edge, so that a line one point wide stays within the strip: an edge
    // at 40 puts it at 39.5, covering 39 to 40.
    const float y = top_ ? rect.max.y - 0.5f : rect.min.y + 0.5f;
    Painter(context, layer, context.screen_rect())
        .line_segment({rect.min.x, y}, {rect.max.x, y}, separator_stroke(style));
  }
  return rect;
}

// Stored as given; show clamps it to the range, so it may be set before or after width_range.
SidePanel& SidePanel::default_width(float width) {
  default_ = width;
  return *this;
}

SidePanel& SidePanel::width_range(float min, float max) {
  min_ = std::max(0.0f, min);
  max_ = std::max(min_, max);
  return *this;
}

SidePanel& SidePanel::resizable(bool resizable) {
  resizable_ = resizable;
  return *this;
}

SidePanel& SidePanel::frame(const Frame& frame) {
  frame_ = frame;
  return *this;
}

// Reads the entry that show writes under the same id. The value is the width wanted, which can
// exceed the strip drawn while the window is narrow.
std::optional<float> SidePanel::kept_width(GuiContext& context, std::string_view id_source) {
  const PanelSize* kept = context.find_memory<PanelSize>(Id::from(id_source));
  if (kept == nullptr || kept->value < 0) return std::nullopt;
  return kept->value;
}

Rect SidePanel::show(Ui& parent, const std::function<void(Ui&)>& content) {
  GuiContext& context = parent.context();
  const Style& style = context.style();
  const Frame frame = frame_.value_or(Frame::panel(style));
  Rect& space = context.panel_space();
  PanelSize& kept = context.memory<PanelSize>(id_);
  // NaN needs its own test, since it is not below 0 and std::clamp would pass it through.
  if (kept.value < 0 || std::isnan(kept.value)) kept.value = default_;
  kept.value = std::clamp(kept.value, min_, max_);
  // The limit set by the window applies to this pass and not to the kept value: a kept 300 with
  // 250 left draws 250, and 300 again once there is room.
  const float width = std::clamp(kept.value, 0.0f, std::max(0.0f, space.width()));
  const Rect rect = left_ ? Rect{space.min, {space.min.x + width, space.max.y}}
                          : Rect{{space.max.x - width, space.min.y}, space.max};
  // Copied before the cut, because a drag measures the width from the panel's outer edge and the
  // handle reaches past its inner one.
  const Rect whole = space;
  if (left_) {
    space.min.x = rect.max.x;
  } else {
    space.max.x = rect.min.x;
  }
  const LayerId layer = LayerId::background();
  frame.paint(Painter(context, layer, rect), rect);
  const Rect inner = inset(rect, frame.inner_margin);
  Ui ui = content_ui(parent, layer, inner, id_, rect);
  if (content) content(ui);

  const float edge = left_ ? rect.max.x : rect.min.x;
  bool lit = false;
  if (resizable_) {
    // Registered after the content, so the edge lies above it.
    const float grab = 3;
    const Rect handle{{edge - grab, rect.min.y}, {edge + grab, rect.max.y}};
    Ui edge_ui = content_ui(parent, layer, whole, id_, context.screen_rect());
    const Response response = edge_ui.interact(handle, id_.with("resize"), Sense::drags());
    if (response.hovered || response.held) context.set_cursor(CursorIcon::ResizeHorizontal);
    lit = response.hovered || response.held;
    if (response.dragged) {
      if (const auto at = context.pointer().position) {
        // Measured from the pointer's position, not from its movement, so the edge meets the
        // pointer again after being stopped at a limit. For a right panel ending at 1000, a
        // pointer at 700 gives 300. The new width shows in the next pass.
        const float wanted = left_ ? at->x - whole.min.x : whole.max.x - at->x;
        kept.value = std::clamp(wanted, min_, max_);
        context.request_repaint();
      }
    }
  }
  const Stroke stroke = lit ? style.visuals.hovered.bg_stroke : separator_stroke(style);
  const float x = left_ ? edge - 0.5f : edge + 0.5f;
  Painter(context, layer, context.screen_rect()).line_segment({x, rect.min.y}, {x, rect.max.y}, stroke);
  return rect;
}

Rect central_panel(Ui& parent, const std::function<void(Ui&)>& content, const std::optional<Frame>& frame) {
  GuiContext& context = parent.context();
  const Frame f = frame.value_or(Frame::panel(context.style()));
  const Rect rect = context.panel_space();
  const LayerId layer = LayerId::background();
  f.paint(Painter(context, layer, rect), rect);
  Ui ui = content_ui(parent, layer, inset(rect, f.inner_margin), Id::from("vakro-central-panel"), rect);
  if (content) content(ui);
  // Leaves an empty rectangle, so a panel shown after this one gets no room.
  context.panel_space() = {rect.min, rect.min};
  return rect;
}

Rect show_frame(Ui& parent, const Frame& frame, std::string_view id_source,
                const std::function<void(Ui&)>& content) {
  GuiContext& context = parent.context();
  const Rect available = parent.available_rect();
  const Rect whole{available.min, {available.max.x, std::max(available.min.y, available.max.y)}};
  const Rect inner = inset(whole, frame.inner_margin);
  Ui ui = content_ui(parent, parent.layer(), inner, parent.id().with(id_source), parent.clip_rect());
  // The content goes to the upper channel; the frame, painted once its
  // height is known, to the lower one beneath it.
  ImDrawList& list = context.layers().draw_list(parent.layer());
  // A splitter of its own lets frames nest: the inner one merges before the outer one changes
  // channel. Do not return between Split and Merge, as the channels are joined into the list by
  // the merge.
  ImDrawListSplitter splitter;
  splitter.Split(&list, 2);
  splitter.SetCurrentChannel(&list, 1);
  if (content) content(ui);
  const float height = covered_height(ui, inner, frame.inner_margin);
  const Rect rect = Rect::from_min_size(whole.min, {whole.width(), height});
  splitter.SetCurrentChannel(&list, 0);
  frame.paint(parent.painter(), rect);
  splitter.Merge(&list);
  parent.allocate_rect(rect, Sense::hover());
  return rect;
}

Area& Area::order(LayerOrder order) {
  order_ = order;
  return *this;
}

Area& Area::anchor(Corner corner, Vec2 offset) {
  corner_ = corner;
  offset_ = offset;
  return *this;
}

// The same as an anchor to the top left corner, so whichever of anchor and fixed_pos is called
// last wins.
Area& Area::fixed_pos(Vec2 position) {
  corner_ = Corner::TopLeft;
  offset_ = position;
  return *this;
}

Area& Area::max_width(float width) {
  max_width_ = width;
  return *this;
}

Area& Area::interactable(bool interactable) {
  interactable_ = interactable;
  return *this;
}

Rect Area::show(Ui& parent, const std::function<void(Ui&)>& content) {
  GuiContext& context = parent.context();
  const Rect screen = context.screen_rect();
  AreaSize& kept = context.memory<AreaSize>(id_);
  const bool right = corner_ == Corner::TopRight || corner_ == Corner::BottomRight;
  const bool bottom = corner_ == Corner::BottomLeft || corner_ == Corner::BottomRight;
  const Vec2 base{right ? screen.max.x : screen.min.x, bottom ? screen.max.y : screen.min.y};
  const Vec2 size = kept.size;
  // On the right or bottom the kept size is taken off: a screen edge at 1000, an offset of -10 and
  // a width of 200 give 790.
  const Vec2 min{base.x + offset_.x - (right ? size.x : 0), base.y + offset_.y - (bottom ? size.y : 0)};
  const float width = max_width_.value_or(std::max(0.0f, screen.max.x - min.x));
  const Rect max_rect = Rect::from_min_size(min, {width, std::max(0.0f, screen.max.y - min.y)});
  const LayerId layer{order_, id_};
  // Unseen until its size is known, so it never shows in the wrong place.
  const Rect clip = kept.known ? screen : Rect{min, min};
  Ui ui = content_ui(parent, layer, max_rect, id_, clip);
  if (content) content(ui);
  const Vec2 covered = ui.placed_any() ? ui.min_rect().max - min : Vec2{};
  const Rect rect = Rect::from_min_size(min, covered);
  if (interactable_) context.set_layer_area(layer, kept.known ? rect : Rect::nothing());
  // `known` is tested as well, since an area that covered nothing equals the default size and
  // would otherwise stay clipped away.
  if (!kept.known || covered != kept.size) {
    kept = {covered, true};
    context.request_repaint();
  }
  return rect;
}

}  // namespace vakro::ui
