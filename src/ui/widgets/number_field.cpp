/*
 * Shows a number in a box that can be dragged, and swaps it for a text field while the user types.
 * Which of the two is drawn depends on a small state kept in the context's memory under the
 * field's id. Keys are taken before the widget is drawn, then the response decides whether to
 * store a value or change mode. Both ways of editing go through a pure function that clamps to the
 * limits before anything reaches the caller's value.
 */
#include "ui/widgets/number_field.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/widgets/area.h"
#include "ui/widgets/bidi_layout.h"
#include "ui/widgets/text_field.h"

namespace vakro::ui {
namespace {

struct DragFieldState {
  bool editing = false;
  std::string typed;
  std::uint64_t drag_start = 0;
  // The sum over the whole drag, because single steps would be lost to rounding: four moves of 3
  // points are 0.75 each, cut to 0, but together they make 3.
  double dragged_points = 0;
};

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

void draw_value_box(Ui& ui, const Rect& rect, const Response& response, std::string_view shown) {
  const Style& style = ui.style();
  const Visuals& visuals = style.visuals;
  const WidgetVisuals& look = !response.enabled                     ? visuals.noninteractive
                              : response.held || response.has_focus ? visuals.active
                              : response.hovered                    ? visuals.hovered
                                                                    : visuals.inactive;
  const Painter painter = ui.painter();
  painter.rect_filled(rect, Rounding::same(look.rounding), look.bg_fill);
  response.focus_fill(look.bg_fill);
  painter.rect_stroke(rect, Rounding::same(look.rounding),
                      response.has_focus ? visuals.selection.stroke : look.bg_stroke);
  // Digits are laid out left to right in every interface; only the line height follows the
  // interface's direction.
  const BidiLayout layout =
      layout_bidi_text(ui.context(), shown, false, style.font(TextStyle::Body), kUnlimitedWidth, ui.rtl());
  const float top = rect.center().y - layout.height / 2;
  paint_bidi_layout(layout, painter.with_clip_rect(rect),
                    {{rect.min.x, top}, {rect.max.x, top + layout.height}}, Align::Center,
                    response.enabled ? visuals.text_colour() : visuals.noninteractive.fg_stroke.colour);
}

}  // namespace

std::optional<std::uint64_t> parse_clamped_integer(std::string_view text, std::uint64_t lo,
                                                   std::uint64_t hi) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t number = 0;
  bool saturated = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the sum cannot wrap. The loop goes on after saturating because
    // a later character can still spoil the text: twenty nines give `hi`, twenty nines and an "x"
    // give nothing.
    if (saturated || number > (UINT64_MAX - digit) / 10) {
      saturated = true;
      continue;
    }
    number = number * 10 + digit;
  }
  return saturated ? hi : std::clamp(number, lo, hi);
}

// Computed in doubles so that dragging left can pass below zero without wrapping: from 10, a drag
// of -50 points is -12.5, cut to -12, giving -2, which is then clamped to `lo`. A drag that is not
// finite counts as no movement.
std::uint64_t dragged_integer(std::uint64_t start, double points, std::uint64_t lo, std::uint64_t hi) {
  const double from = static_cast<double>(std::clamp(start, lo, hi));
  const double step = std::isfinite(points) ? std::trunc(points * kDragPerPoint) : 0.0;
  const double moved = std::clamp(from + step, static_cast<double>(lo), static_cast<double>(hi));
  return static_cast<std::uint64_t>(moved);
}

Response integer_drag_field(Ui& ui, std::uint16_t& value, std::uint16_t lo, std::uint16_t hi,
                            std::string_view label, float width) {
  GuiContext& context = ui.context();
  DragFieldState& state = context.memory<DragFieldState>(ui.make_id(label));
  const std::uint16_t shown = std::clamp(value, lo, hi);
  // Both callers pass a number already clamped to `lo`..`hi`, so narrowing loses nothing.
  // `changed` is set only for a real difference.
  const auto store = [&](std::uint64_t next, Response& response) {
    const auto narrowed = static_cast<std::uint16_t>(next);
    if (narrowed != value) {
      value = narrowed;
      response.mark_changed();
    }
  };

  const bool focused_before = context.focused() == ui.make_id(label);
  // Esc leaves the typing and keeps the value, before the dialog around
  // the field could take it as its own closing key.
  if (state.editing && focused_before && ui.focus_scope() &&
      context.consume_escape(*ui.focus_scope(), Modifiers{})) {
    state.editing = false;
    state.typed.clear();
  }
  if (state.editing) {
    // Enter is consumed before the text field or anything after it can see it, and only while this
    // field has the focus.
    const bool enter =
        focused_before && ui.enabled() &&
        (context.input().consume_key(keys::kEnter) || context.input().consume_key(keys::kKeypadEnter));
    const std::string hint = std::to_string(shown);
    Response response = text_field(ui, state.typed, label, {.hint = hint, .max_length = 32, .width = width});
    // Losing the focus stores like Enter does. Leaving without typing parses an empty text, which
    // stores nothing and keeps the value.
    if (enter || !response.has_focus) {
      if (const auto typed = parse_clamped_integer(state.typed, lo, hi)) store(*typed, response);
      state.editing = false;
      state.typed.clear();
    }
    return response;
  }

  const float height = ui.style().spacing.interact_size.y;
  auto [rect, response] = allocate_widget(ui, {width, height}, Sense::click_and_drag(), label);
  if (response.hovered || response.dragged) context.set_cursor(CursorIcon::ResizeHorizontal);
  if (response.drag_started) {
    // Starts from the clamped number, so the first movement continues from what the box shows.
    state.drag_start = shown;
    state.dragged_points = 0;
  }
  if (response.dragged) {
    state.dragged_points += response.drag_delta.x;
    store(dragged_integer(state.drag_start, state.dragged_points, lo, hi), response);
  } else if (response.clicked) {
    state.editing = true;
    state.typed.clear();
    // The next pass draws the text field and would end the typing at once if it lacked the focus,
    // so it is requested here together with that pass.
    response.request_focus();
    context.request_repaint();
  }
  // `shown` was taken before the drag stored its result. Without a change `value` may lie outside
  // the limits, so `shown` is used then.
  const std::string text = std::to_string(response.changed ? value : shown);
  draw_value_box(ui, rect, response, text);
  context.record_widget(
      {WidgetType::Other, std::string(label), response.enabled, std::nullopt, rect, response.id, text});
  return response;
}

}  // namespace vakro::ui
