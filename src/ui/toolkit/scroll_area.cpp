/*
 * Shows content larger than its area through a clipped view that can be moved, and draws the bars
 * for it. The offset and the content's size are kept by id between passes, because the layout
 * needs the size before the content is drawn. A run reserves the area, takes bar room from it,
 * applies a set offset and the wheel, clamps, draws the content shifted by the offset, measures it
 * unless its size was given, and then handles focus requests and the bars. What changes after the
 * drawing shows in the next pass, which is asked for.
 */
#include "ui/toolkit/scroll_area.h"

#include <algorithm>
#include <cmath>

namespace vakro::ui {
namespace {

// The room the content gets along a scrolling axis, so that the view's size does not limit its
// layout.
constexpr float kUnbounded = 1e7f;

struct ScrollState {
  Vec2 offset;
  Vec2 content;
  bool measured = false;  // `content` was read off an earlier pass
  // Measured from the handle's start. Both bars share it, and a press on either sets it anew.
  float grab = 0;         // where on the handle the drag holds it
};

struct Bar {
  Rect track;
  Rect handle;
};

// The handle on a track of `length` for a view of `view` over `content`.
std::pair<float, float> handle_span(float length, float view, float content, float offset, float min_length) {
  // A track of 200 for a view of 200 over 1000 gives a handle of 40; at offset 400 of the possible
  // 800 it starts halfway along the free 160, at 80. The minimum is cut to the track's length so
  // that the clamp's bounds stay ordered. `content` must not be zero.
  const float size = std::clamp(length * view / content, std::min(min_length, length), length);
  const float room = content - view;
  const float start = room > 0 ? (length - size) * offset / room : 0;
  return {start, size};
}

// The bars of one area: the style's, or the look the area was given.
struct BarStyle {
  bool floating = true;
  float width = 10;
  float handle_min_length = 16;
  float inner_margin = 0;
  float outer_margin = 0;
  // Points into the ScrollArea's own look, so it holds for the length of one run. Null means the
  // style's look.
  const ScrollBarLook* look = nullptr;
  bool area_hovered = false;
};

// One bar: dragging its handle (or pressing its track) moves the offset.
float drag_bar(Ui& ui, const Bar& bar, Id id, bool vertical, float view, float content, float offset,
               ScrollState& state, const BarStyle& bars) {
  const bool floating = bars.floating;
  GuiContext& context = ui.context();
  const Style& style = ui.style();
  const Response response = ui.interact(bar.track, id, Sense::drags());
  const float track_start = vertical ? bar.track.min.y : bar.track.min.x;
  const float track_length = vertical ? bar.track.height() : bar.track.width();
  const float handle_start = vertical ? bar.handle.min.y : bar.handle.min.x;
  const float handle_length = vertical ? bar.handle.height() : bar.handle.width();
  const auto at = context.pointer().position;
  if (response.pressed && at) {
    const float p = vertical ? at->y : at->x;
    const bool on_handle = p >= handle_start && p < handle_start + handle_length;
    // A press on the handle keeps that point under the pointer; a press elsewhere on the track
    // centres the handle there. With a track from 0 to 200 and a handle from 80 to 120, a press at
    // 90 holds it at 10. A press at 150 holds it at 20, so the handle moves to 130.
    state.grab = on_handle ? p - handle_start : handle_length / 2;
  }
  float out = offset;
  // A handle as long as its track has nowhere to go, and the division below would be by zero.
  if (response.held && at && track_length > handle_length) {
    const float p = (vertical ? at->y : at->x) - track_start - state.grab;
    // The handle's place in its free room, as a fraction, picks the same fraction of the hidden
    // content: 130 of 160 with 800 hidden gives 650. The clamp lets the pointer run past the
    // track's ends.
    out = std::clamp(p / (track_length - handle_length), 0.0f, 1.0f) * (content - view);
  }
  const bool lit = response.hovered || response.held;
  const ScrollBarVisuals& colours = style.visuals.scroll_bar;
  const Colour handle_fill = response.held      ? colours.handle_dragged
                             : response.hovered ? colours.handle_hovered
                                                : colours.handle;
  // Only these copies are thinned. The full-width track above still senses the pointer, which is
  // how a thin bar notices it and widens.
  Rect handle = bar.handle;
  Rect track = bar.track;
  if (floating && !lit) {
    // Thin at the far edge until the pointer nears it.
    const float thin = style.spacing.scroll_bar_floating_width;
    if (vertical) {
      handle.min.x = handle.max.x - thin;
      track.min.x = track.max.x - thin;
    } else {
      handle.min.y = handle.max.y - thin;
      track.min.y = track.max.y - thin;
    }
  }
  const Painter painter = ui.painter();
  // The widgets' corners, not a pill's: a pill's anti-aliased fill
  // overlaps itself along its length, which shows through a translucent
  // handle as dark specks.
  const float radius = std::min(style.visuals.inactive.rounding, std::min(track.width(), track.height()) / 2);
  if (bars.look != nullptr) {
    // The step picks the track's opacity: 2 while dragged, 1 while the pointer is over the bar or
    // the area, 0 otherwise. The handle's colour does not depend on the area's hover.
    const std::size_t step = response.held ? 2 : (lit || bars.area_hovered) ? 1 : 0;
    const Colour track_fill = colours.track.gamma_multiply(bars.look->track_opacity[step]);
    if (track_fill.a > 0) painter.rect_filled(track, Rounding::same(radius), track_fill);
  } else if (!floating || lit) {
    painter.rect_filled(track, Rounding::same(radius), colours.track);
  }
  painter.rect_filled(handle, Rounding::same(radius), handle_fill);
  return out;
}

}  // namespace

std::pair<std::size_t, std::size_t> visible_rows(float offset, float view_height, float row_height,
                                                 std::size_t rows) {
  // Nothing can be seen in these cases, and a row height of zero would divide by zero below.
  if (row_height <= 0 || rows == 0 || view_height <= 0) return {0, 0};
  // Clamped while still a float, because converting a negative or too large float to an unsigned
  // integer is undefined.
  const auto clamp_row = [rows](float value) {
    return static_cast<std::size_t>(std::clamp(value, 0.0f, static_cast<float>(rows)));
  };
  // The end is one past the last row, and rows partly in view count. Offset 45, a view of 100 and
  // rows of 20 give floor(2.25) = 2 and ceil(7.25) = 8, so rows 2 to 7. An offset past the end
  // gives an empty range.
  const std::size_t first = clamp_row(std::floor(std::max(0.0f, offset) / row_height));
  const std::size_t end = clamp_row(std::ceil((std::max(0.0f, offset) + view_height) / row_height));
  return {std::min(first, end), end};
}

ScrollArea& ScrollArea::id_source(std::string_view source) {
  id_source_ = source;
  return *this;
}

ScrollArea& ScrollArea::shrink_to_content() {
  shrink_ = true;
  return *this;
}

ScrollArea& ScrollArea::max_height(float height) {
  max_height_ = std::max(0.0f, height);
  return *this;
}

ScrollArea& ScrollArea::max_width(float width) {
  max_width_ = std::max(0.0f, width);
  return *this;
}

ScrollArea& ScrollArea::scroll_offset(Vec2 offset) {
  set_offset_ = offset;
  return *this;
}

ScrollArea& ScrollArea::bar_look(const ScrollBarLook& look) {
  look_ = look;
  return *this;
}

ScrollOutput ScrollArea::run(Ui& ui, std::optional<Vec2> known_content,
                             const std::function<void(Ui&, const ScrollOutput&)>& draw) {
  GuiContext& context = ui.context();
  const Style& style = ui.style();
  const Id id = context.claim_id(ui.make_id(id_source_));
  ScrollState& state = context.memory<ScrollState>(id);
  // A size known beforehand replaces the measurement, so even the first pass has the right bars
  // and limits.
  if (known_content) {
    state.content = *known_content;
    state.measured = true;
  }

  const Rect available = ui.available_rect();
  float height = std::min(available.height(), max_height_);
  // Shrinking needs a size from before this pass; until there is one, the area takes the full
  // height it may have.
  if (shrink_ && vertical_ && state.measured) height = std::min(height, state.content.y);
  const Vec2 size{std::max(0.0f, std::min(available.width(), max_width_)), std::max(0.0f, height)};
  const Rect outer = ui.allocate_exact_size(size, Sense::hover(), id).first;

  BarStyle bars_style;
  if (look_) {
    bars_style = {
        look_->floating, look_->width, look_->handle_min_length, look_->inner_margin, look_->outer_margin,
        &*look_,         false};
  } else {
    bars_style.floating = style.spacing.scroll_bar_floating;
    bars_style.width = style.spacing.scroll_bar_width;
    bars_style.handle_min_length = style.spacing.scroll_handle_min_length;
  }
  const bool floating = bars_style.floating;
  const float bar = bars_style.width;
  // What a solid bar takes from the content: itself and its margins.
  const float bar_room = bar + bars_style.inner_margin + bars_style.outer_margin;
  const bool rtl = ui.rtl();
  Rect viewport = outer;
  const bool need_v = vertical_ && state.content.y > outer.height();
  const bool need_h = horizontal_ && state.content.x > outer.width();
  // A floating bar lies over the content and takes no room. A solid one narrows the view on the
  // side where it stands, the left in right-to-left layout, but never past the opposite edge.
  if (!floating && need_v) {
    if (rtl) {
      viewport.min.x = std::min(viewport.max.x, viewport.min.x + bar_room);
    } else {
      viewport.max.x = std::max(viewport.min.x, viewport.max.x - bar_room);
    }
  }
  if (!floating && need_h) viewport.max.y = std::max(viewport.min.y, viewport.max.y - bar_room);

  auto clamp_offset = [&](Vec2 offset) {
    // The range ends where the content's end meets the view's: content of 1000 in a view of 200
    // allows 0 to 800. Content smaller than the view allows only 0, as does an axis that does not
    // scroll.
    return Vec2{
        horizontal_ ? std::clamp(offset.x, 0.0f, std::max(0.0f, state.content.x - viewport.width())) : 0,
        vertical_ ? std::clamp(offset.y, 0.0f, std::max(0.0f, state.content.y - viewport.height())) : 0};
  };
  // Replaces the kept offset in any run where it is set; the wheel and the clamp still act on it.
  if (set_offset_) state.offset = *set_offset_;
  // The wheel: in the pass after the pointer came over the area.
  const auto pointer = context.pointer().position;
  const Rect seen = viewport.intersect(ui.clip_rect());
  if (pointer && seen.is_positive() && seen.contains(*pointer)) {
    const auto top = context.layer_at(*pointer);
    // The area is no wheel target while a layer above its own lies under the pointer, such as a
    // popup over it.
    if (!top || *top == ui.layer() || context.layers().above(ui.layer(), *top))
      context.offer_scroll_target(id);
  }
  const Rect outer_seen = outer.intersect(ui.clip_rect());
  // Tested against the outer rectangle, so the pointer over a solid bar counts as over the area,
  // though it is outside the view.
  if (pointer && outer_seen.is_positive() && outer_seen.contains(*pointer)) {
    const auto top = context.layer_at(*pointer);
    bars_style.area_hovered = !top || *top == ui.layer() || context.layers().above(ui.layer(), *top);
  }
  if (context.scroll_target() == id) {
    // Taken by the target alone, so that areas inside one another do not scroll by the same wheel
    // movement.
    const Vec2 wheel = context.input().take_scroll();
    if (wheel != Vec2{}) {
      state.offset = state.offset - wheel;
      context.request_repaint();
    }
  }
  // Needed even when nothing moved it: the content may have shrunk or the view grown since the
  // offset was kept.
  state.offset = clamp_offset(state.offset);

  // Filled before the drawing and not updated after it, so the caller gets the offset and size
  // this pass was drawn with.
  ScrollOutput output;
  output.id = id;
  output.viewport = viewport;
  output.offset = state.offset;
  output.content_size = state.content;
  // Scrolling is only this shift: a view starting at 100 with offset 400 puts the content's start
  // at -300, and the clip hides what lies outside.
  const Vec2 origin = viewport.min - state.offset;
  const Rect content_rect{origin,
                          {horizontal_ ? origin.x + kUnbounded : viewport.max.x,
                           vertical_ ? origin.y + kUnbounded : viewport.max.y}};
  Ui content = ui.child(content_rect, Direction::TopDown, id.with("content"));
  content.set_clip_rect(seen);
  content.set_scroll_area(id);
  draw(content, output);
  if (!known_content) {
    // Measured from the shifted origin, so the offset does not change the size. A change asks for
    // another pass, since bars and limits here used the old one.
    const Vec2 covered = content.placed_any() ? content.min_rect().max - origin : Vec2{};
    if (covered != state.content || !state.measured) {
      state.content = covered;
      state.measured = true;
      context.request_repaint();
    }
  }

  // Keyboard focus brings its widget into view, from the next pass on.
  if (const auto wanted = context.take_scroll_request(id)) {
    Vec2 offset = state.offset;
    if (vertical_) {
      // Moves just far enough. In a view from 100 to 300, a widget from 290 to 340 scrolls by 40.
      // One from 250 to 600 is too tall, so the smaller distance, 150, brings its top to the
      // view's top instead of its end into view.
      if (wanted->min.y < viewport.min.y)
        offset.y -= viewport.min.y - wanted->min.y;
      else if (wanted->max.y > viewport.max.y)
        offset.y += std::min(wanted->max.y - viewport.max.y, wanted->min.y - viewport.min.y);
    }
    if (horizontal_) {
      if (wanted->min.x < viewport.min.x)
        offset.x -= viewport.min.x - wanted->min.x;
      else if (wanted->max.x > viewport.max.x)
        offset.x += std::min(wanted->max.x - viewport.max.x, wanted->min.x - viewport.min.x);
    }
    if (offset != state.offset) {
      state.offset = clamp_offset(offset);
      context.request_repaint();
    }
  }

  // The bars, above the content.
  Ui bars = ui.child(outer, Direction::TopDown, id.with("bars"));
  bars.set_clip_rect(ui.clip_rect().intersect(outer));
  // These conditions also keep the sizes given to handle_span above zero and leave some content to
  // scroll.
  if (vertical_ && state.content.y > viewport.height() && viewport.height() > 0) {
    const float edge = bars_style.outer_margin;
    const float x0 = rtl ? outer.min.x + edge : outer.max.x - edge - bar;
    // As long as the view, not the outer area, which leaves the corner free when a solid
    // horizontal bar takes room below.
    const Rect track{{x0, viewport.min.y}, {x0 + bar, viewport.max.y}};
    const auto [start, length] = handle_span(track.height(), viewport.height(), state.content.y,
                                             state.offset.y, bars_style.handle_min_length);
    const Rect handle{{track.min.x, track.min.y + start}, {track.max.x, track.min.y + start + length}};
    const float dragged = drag_bar(bars, {track, handle}, id.with("vertical-bar"), true, viewport.height(),
                                   state.content.y, state.offset.y, state, bars_style);
    // Not clamped again, since drag_bar already keeps a dragged offset in range. Without a drag it
    // returns the offset unchanged and no repaint is asked for.
    if (dragged != state.offset.y) {
      state.offset.y = dragged;
      context.request_repaint();
    }
  }
  if (horizontal_ && state.content.x > viewport.width() && viewport.width() > 0) {
    const float bottom = outer.max.y - bars_style.outer_margin;
    const Rect track{{viewport.min.x, bottom - bar}, {viewport.max.x, bottom}};
    const auto [start, length] = handle_span(track.width(), viewport.width(), state.content.x, state.offset.x,
                                             bars_style.handle_min_length);
    const Rect handle{{track.min.x + start, track.min.y}, {track.min.x + start + length, track.max.y}};
    const float dragged = drag_bar(bars, {track, handle}, id.with("horizontal-bar"), false, viewport.width(),
                                   state.content.x, state.offset.x, state, bars_style);
    if (dragged != state.offset.x) {
      state.offset.x = dragged;
      context.request_repaint();
    }
  }
  return output;
}

ScrollOutput ScrollArea::show(Ui& ui, const std::function<void(Ui&)>& content) {
  // No size is given, so the content is measured by drawing it in full, even what is out of view.
  // For long lists of equal rows, show_rows avoids that.
  return run(ui, std::nullopt, [&](Ui& inner, const ScrollOutput&) {
    if (content) content(inner);
  });
}

ScrollOutput ScrollArea::show_rows(Ui& ui, float row_height, std::size_t rows,
                                   const std::function<void(Ui&, std::size_t)>& row) {
  const float height = std::max(0.0f, row_height);
  const float total = height * static_cast<float>(rows);
  std::size_t first = 0;
  std::size_t end = 0;
  // The width is given as 0, so rows never bring up a horizontal bar. The range is worked out
  // inside the callback because the offset is settled only after the wheel and the clamp.
  ScrollOutput output = run(ui, Vec2{0, total}, [&](Ui& content, const ScrollOutput& o) {
    std::tie(first, end) = visible_rows(o.offset.y, o.viewport.height(), height, rows);
    const Rect area = content.max_rect();
    for (std::size_t i = first; i < end; ++i) {
      // Placed by index from the shifted top, so skipped rows need no layout: row 3 of height 20
      // starts 60 below it.
      const Rect rect = Rect::from_min_size({area.min.x, area.min.y + height * static_cast<float>(i)},
                                            {o.viewport.width(), height});
      // The id comes from the index, so whatever is kept under it belongs to the position in the
      // list, not to the data shown there.
      Ui row_ui = content.child(rect, content.row_direction(), content.id().with(std::uint64_t{i}));
      if (row) row(row_ui, i);
    }
  });
  // Set by the callback, which has run by the time `run` returns.
  output.first_row = first;
  output.end_row = end;
  return output;
}

}  // namespace vakro::ui
