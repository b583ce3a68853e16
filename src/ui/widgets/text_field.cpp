/*
 * Runs a whole field in one pass: it reserves the rectangle, turns the pointer into a character
 * index, feeds keys and typed text through a short-lived TextEdit, then scrolls and paints the
 * result. The caller owns the UTF-8 text, and only the cursor and scroll last between passes, in
 * FieldState under the field's id. Positions are measured as distances from the reading start, and
 * turned into x coordinates only at the edges, so both directions share the same arithmetic. Input
 * is handled before painting, so an edit shows in the pass that made it.
 */
#include "ui/widgets/text_field.h"

#include <algorithm>

#include "base/unicode.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_layout.h"

namespace vakro::ui {
namespace {

struct FieldState {
  TextCursor cursor;
  float scroll = 0;  // how far the text is moved to keep the caret in view
};

// The byte where character `index` starts.
std::size_t byte_of(std::string_view text, std::size_t index) {
  // Characters differ in byte length, so the text is walked from its start: in "éa" index 1 is
  // byte 2. An index past the end gives the text's size.
  std::size_t at = 0;
  for (std::size_t i = 0; i < index && at < text.size(); ++i) unicode::next_code_point(text, at);
  return at;
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) unicode::next_code_point(text, at);
  return count;
}

// How far from the reading start the caret before character `index` lies.
float advance_to(GuiContext& context, std::string_view text, std::size_t index, bool rtl,
                 const FontId& font) {
  // The prefix is laid out on its own and its width is the distance. Index 0 needs no layout.
  if (index == 0) return 0;
  return layout_bidi_text(context, text.substr(0, byte_of(text, index)), rtl, font).width;
}

// The character boundary nearest to `distance` from the reading start.
std::size_t index_at(GuiContext& context, std::string_view text, float distance, bool rtl,
                     const FontId& font) {
  // Searches for the last boundary not beyond `distance`, taking the advances to grow with the
  // index; each probe lays out one prefix. An empty text gives 0.
  std::size_t low = 0;
  std::size_t high = char_count(text);
  while (low < high) {
    // Rounded up so that `low = mid` makes progress: with low 2 and high 3, rounding down would
    // try 2 forever.
    const std::size_t mid = (low + high + 1) / 2;
    if (advance_to(context, text, mid, rtl, font) <= distance) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  if (low < char_count(text)) {
    const float before = advance_to(context, text, low, rtl, font);
    const float after = advance_to(context, text, low + 1, rtl, font);
    // Picks the nearer side of the character: between boundaries at 10 and 20, a distance of 16 is
    // 6 past the first and 4 short of the second, so it goes to the second. A tie stays with the
    // first.
    if (distance - before > after - distance) ++low;
  }
  return low;
}

}  // namespace

bool text_field_focused(const GuiContext& context) {
  // The focused id does not tell what kind of widget holds it, so the answer comes from the record
  // that text_field() enters at its end.
  const std::optional<Id> focused = context.focused();
  if (!focused) return false;
  const auto& record = context.accessibility();
  return std::any_of(record.begin(), record.end(), [&](const WidgetRecord& widget) {
    return widget.type == WidgetType::TextEdit && widget.id == *focused;
  });
}

TextCursor text_field_cursor(GuiContext& context, Id field) {
  const FieldState* state = context.find_memory<FieldState>(field);
  return state != nullptr ? state->cursor : TextCursor{};
}

Response text_field(Ui& ui, std::string& text, std::string_view label, const TextFieldOptions& options) {
  GuiContext& context = ui.context();
  const Style& style = ui.style();
  const FontId font = style.font(TextStyle::Body);
  const bool rtl = ui.rtl();
  const float width = options.width > 0 ? options.width : std::max(0.0f, ui.available_rect().width());
  // An Arabic field holds the Arabic letters' taller line, a pixel inside its frame.
  const BidiLayout probe = layout_bidi_text(context, rtl ? "\u0627" : "Ag", rtl, font);
  // Taken from the probe and not from the text, so the field keeps its height and the caret its
  // length whatever is typed.
  const float line = probe.height;
  const float held = probe.reach > 0 ? line + 2 : 0.0f;
  // The largest demand wins. A line of 18 with no reach asks for 18 + 6 = 24; a line of 26 with a
  // reach of 5 asks for 27, but `held` asks for 28.
  const Vec2 size{width, std::max({style.spacing.interact_size.y, line - probe.reach + 2 * 3.0f, held,
                                   options.min_height})};
  const Sense sense{true, true, true, false};
  auto [rect, response] = allocate_widget(ui, size, sense, label);
  FieldState& state = context.memory<FieldState>(response.id);
  const Rect inner{{rect.min.x + options.padding, rect.min.y}, {rect.max.x - options.padding, rect.max.y}};
  // The distance from the reading start of the text as drawn.
  const auto origin = [&] { return rtl ? inner.max.x + state.scroll : inner.min.x - state.scroll; };
  // Reads the scroll at the time of the call, so a press is measured against the text as last
  // drawn. Right to left, an origin of 200 and a pointer at 150 give 50.
  const auto distance_of = [&](float x) { return rtl ? origin() - x : x - origin(); };
  if (response.hovered || response.dragged) context.set_cursor(CursorIcon::Text);

  const auto pointer = context.pointer().position;
  if (response.pressed && pointer) {
    // A plain press drops the caret and anchor together. With Shift the anchor stays, as it does
    // during a drag, so the selection stretches from where it began.
    const std::size_t at = index_at(context, text, distance_of(pointer->x), rtl, font);
    state.cursor.caret = at;
    if (!context.input().modifiers().shift) state.cursor.anchor = at;
  } else if (response.dragged && pointer) {
    state.cursor.caret = index_at(context, text, distance_of(pointer->x), rtl, font);
  }

  if (response.has_focus && ui.enabled() && context.focus().scope_active(ui.focus_scope())) {
    InputState& input = context.input();
    const std::string typed = input.take_text();
    // The text is decoded only in a pass that has something to apply, so a focused field at rest
    // skips that work.
    bool any_key = false;
    for (const KeyPress& press : input.key_presses())
      any_key = any_key || (!press.consumed && !press.reserved_for);
    if (any_key || !typed.empty()) {
      TextEdit edit(unicode::decode_utf8(text), state.cursor, options.max_length);
      const EditClipboard clipboard{[&context] { return context.clipboard_text(); },
                                    [&context](std::string_view copied) { context.copy_text(copied); }};
      // Keys are applied before typed text, which then replaces any selection they leave. A key
      // that is already consumed or reserved is passed over, and one used here is marked consumed.
      for (KeyPress& press : input.key_presses()) {
        if (press.consumed || press.reserved_for) continue;
        if (edit.key(press.key, press.modifiers, rtl, clipboard)) press.consumed = true;
        // Space and Enter belong to the field, not to a button's click.
        if (press.key == keys::kSpace) press.consumed = true;
      }
      if (!typed.empty()) edit.insert(typed);
      // Moving and copying change no text, so the cursor is stored in any case but the text only
      // after an edit.
      state.cursor = edit.cursor();
      if (edit.changed()) {
        text = edit.utf8();
        response.mark_changed();
      }
    }
  }
  // The caller may have shortened the text since the last pass, so the cursor is clamped in every
  // pass, focused or not.
  state.cursor.caret = std::min(state.cursor.caret, char_count(text));
  state.cursor.anchor = std::min(state.cursor.anchor, char_count(text));

  const Visuals& visuals = style.visuals;
  const WidgetVisuals& look = !response.enabled    ? visuals.noninteractive
                              : response.has_focus ? visuals.active
                              : response.hovered   ? visuals.hovered
                                                   : visuals.inactive;
  const Painter painter = ui.painter();
  const Colour fill = visuals.text_edit_bg_colour.value_or(visuals.extreme_bg_colour);
  painter.rect_filled(rect, Rounding::same(look.rounding), fill);
  response.focus_fill(fill);
  painter.rect_stroke(rect, Rounding::same(look.rounding),
                      response.has_focus ? visuals.selection.stroke : look.bg_stroke);
  const Painter inside = painter.with_clip_rect(inner);
  const float text_top = rect.center().y - line / 2;
  // A text stands on the line's baseline; Arabic typed into a field sized
  // for Latin stands in the middle, where its taller line fits best.
  const auto top_of = [&](const BidiLayout& shown) {
    if (shown.reach > probe.reach || probe.rows.empty() || shown.rows.empty())
      return rect.center().y - shown.height / 2;
    // Lines up the first baselines: with text_top 10, a probe baseline of 14 and a shown one of
    // 12, the top is 12 and both baselines fall at 24.
    return text_top + probe.rows[0].baseline - shown.rows[0].baseline;
  };
  if (text.empty()) {
    if (!options.hint.empty()) {
      const BidiLayout hint = layout_bidi_text(context, options.hint, rtl, font);
      const float top = top_of(hint);
      paint_bidi_layout(hint, inside, {{inner.min.x, top}, {inner.max.x, top + hint.height}},
                        rtl ? Align::Right : Align::Left, visuals.noninteractive.fg_stroke.colour);
    }
  }
  if (response.has_focus || !text.empty()) {
    // Keep the caret inside the field.
    const float caret = advance_to(context, text, state.cursor.caret, rtl, font);
    const float room = inner.width();
    // Scrolls by the least that shows the caret: in a room of 100 a caret at 130 gives a scroll of
    // 30, and moving it back to 20 then gives 20.
    if (caret - state.scroll > room) state.scroll = caret - room;
    if (caret < state.scroll) state.scroll = caret;
    state.scroll = std::max(0.0f, state.scroll);
    const auto x_of = [&](float distance) { return rtl ? origin() - distance : origin() + distance; };
    if (state.cursor.has_selection() && response.has_focus) {
      const float a = x_of(advance_to(context, text, state.cursor.start(), rtl, font));
      const float b = x_of(advance_to(context, text, state.cursor.end(), rtl, font));
      // Right to left, the start of the selection lies at the larger x, so the two ends are
      // sorted.
      inside.rect_filled({{std::min(a, b), text_top}, {std::max(a, b), text_top + line}}, 0,
                         visuals.selection.bg_fill);
    }
    if (!text.empty()) {
      const BidiLayout layout = layout_bidi_text(context, text, rtl, font);
      const float left = rtl ? origin() - layout.width : origin();
      const float top = top_of(layout);
      paint_bidi_layout(layout, inside, {{left, top}, {left + layout.width, top + layout.height}},
                        Align::Left,
                        response.enabled ? visuals.text_colour() : visuals.noninteractive.fg_stroke.colour);
    }
    if (response.has_focus) {
      const float x = std::round(x_of(caret));
      // Drawn with the unclipped painter, because a caret at either end stands on the edge of
      // `inner` and would lose half its width.
      painter.line_segment({x, text_top}, {x, text_top + line}, {1.5f, visuals.text_colour()});
    }
  }
  context.record_widget(
      {WidgetType::TextEdit, std::string(label), response.enabled, std::nullopt, rect, response.id, text});
  return response;
}

}  // namespace vakro::ui
