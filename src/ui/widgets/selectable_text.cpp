/*
 * Lays out, selects and paints a block of read-only text that wraps to the area's width.
 * break_rows cuts the text into byte ranges, byte_at maps a pointer position to an offset and x_of
 * maps back; all three step through code points with the same Advances, so rows, hits and
 * highlight agree. selectable_text fetches the kept rows, takes its space, applies pointer and
 * keys to the selection and then paints. Rows and selection live in the context's memory under
 * separate ids and carry over from frame to frame.
 */
#include "ui/widgets/selectable_text.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "base/unicode.h"
#include "ui/toolkit/scroll_area.h"
#include "ui/widgets/area.h"

namespace vakro::ui {
namespace {

// A tab stop every this many spaces.
constexpr float kTabSpaces = 8;

bool is_control(char32_t c) {
  return c < 0x20 || c == 0x7F;
}

// The pen as the toolkit's layout moves it, so that drawn rows and the
// selection agree.
class FontAdvances final : public Advances {
 public:
  FontAdvances(ImFont* font, float size) : font_(font) {
    if (font_ != nullptr && font_->FontSize > 0) scale_ = size / font_->FontSize;
    // Must come after scale_ is set, since glyph_advance uses it. A font with FontSize 26 drawn at
    // 13 has a scale of 0.5.
    space_ = glyph_advance(U' ');
  }
  float advance(char32_t c, float x) const override {
    if (c == U'\t') {
      // A tab reaches to the next stop: with a space of 4 the stops are 32 apart, so at x = 40 it
      // advances 32 - 8 = 24, and at a stop a full 32. The floor of 1 keeps fmod from dividing by
      // zero when there is no font.
      const float tab = std::max(space_ * kTabSpaces, 1.0f);
      return tab - std::fmod(x, tab);
    }
    if (is_control(c)) return 0;
    return glyph_advance(c);
  }
  float space() const { return space_; }

 private:
  float glyph_advance(char32_t c) const {
    if (font_ == nullptr) return 0;
    const ImFontGlyph* glyph = c <= 0xFFFF ? font_->FindGlyphNoFallback(static_cast<ImWchar>(c)) : nullptr;
    if (glyph == nullptr) glyph = font_->FallbackGlyph;
    return glyph != nullptr ? glyph->AdvanceX * scale_ : 0;
  }

  ImFont* font_;
  float scale_ = 1;
  float space_ = 0;
};

struct BlockLayout {
  const char* data = nullptr;
  std::size_t size = 0;
  // Widths asked for are at least 1, so the first call never matches and breaks the rows.
  float width = -1;
  FontId font;
  std::uint64_t atlas = 0;
  float row_height = 0;
  std::vector<TextRow> rows;
};

struct BlockSelection {
  // Both are byte offsets into the text. The anchor stays where the selection began and the caret
  // moves, so the caret may come first; equal offsets select nothing.
  std::size_t anchor = 0;
  std::size_t caret = 0;
};

// The rows again only when the text (its address or length), width, font
// or atlas changed.
const BlockLayout& layout_for(GuiContext& context, Id key, std::string_view text, float width,
                              const FontId& font, const FontAdvances& advances, ImFont* imgui_font) {
  BlockLayout& layout = context.memory<BlockLayout>(key);
  if (layout.data == text.data() && layout.size == text.size() && layout.width == width &&
      layout.font == font && layout.atlas == context.font_store().atlas_generation()) {
    return layout;
  }
  layout.data = text.data();
  layout.size = text.size();
  layout.width = width;
  layout.font = font;
  layout.atlas = context.font_store().atlas_generation();
  // Stays 0 without a usable font, and selectable_text then paints no rows. ImGui's Descent is
  // negative, so Ascent 20 and Descent -5 at half scale give 12.5, rounded up to 13.
  layout.row_height = 0;
  if (imgui_font != nullptr && imgui_font->FontSize > 0) {
    layout.row_height =
        std::ceil((imgui_font->Ascent - imgui_font->Descent) * (font.size / imgui_font->FontSize));
  }
  layout.rows = break_rows(text, width, advances);
  return layout;
}

// Paints one row: each stretch without control characters laid out by the
// toolkit at its place on the pen.
void paint_row(GuiContext& context, const Painter& painter, std::string_view text, const TextRow& row,
               Vec2 origin, const FontId& font, const Advances& advances, Colour colour) {
  // Control characters are not painted but may move the pen: for "a", a tab and "b", flush draws
  // "a" at 0, the tab takes x to the next stop and "b" starts a new run there.
  float x = 0;
  std::size_t run_start = row.begin;
  float run_x = 0;
  auto flush = [&](std::size_t run_end) {
    if (run_end <= run_start) return;
    const TextBlock block =
        layout_text(context, text.substr(run_start, run_end - run_start), TextFormat::of(font));
    painter.text({origin.x + run_x, origin.y}, block, colour);
  };
  for (std::size_t at = row.begin; at < row.end;) {
    const std::size_t before = at;
    const char32_t c = unicode::next_code_point(text, at);
    if (is_control(c)) {
      flush(before);
      x += advances.advance(c, x);
      run_start = at;
      run_x = x;
      continue;
    }
    x += advances.advance(c, x);
  }
  flush(row.end);
}

}  // namespace

std::vector<TextRow> break_rows(std::string_view text, float width, const Advances& advances) {
  std::vector<TextRow> rows;
  // Each line gives at least one row, so an empty text has one empty row and a final "\n" adds
  // another.
  std::size_t line_begin = 0;
  while (true) {
    std::size_t line_end = text.find('\n', line_begin);
    if (line_end == std::string_view::npos) line_end = text.size();
    std::size_t row_begin = line_begin;
    std::size_t after_space = std::string_view::npos;  // a break after the row's last space
    float x = 0;
    for (std::size_t at = line_begin; at < line_end;) {
      std::size_t next = at;
      const char32_t c = unicode::next_code_point(text, next);
      const float advance = advances.advance(c, x);
      // Spaces may hang past the width, and a row takes at least one character, so a very narrow
      // width still moves on. With width 5 and advances of 1, "ab cdef" overflows at "e" and
      // breaks after the space into "ab " and "cdef"; a word with no space before it in the row is
      // cut at the overflowing character.
      if (c != U' ' && x + advance > width && at > row_begin) {
        const std::size_t end = after_space != std::string_view::npos ? after_space : at;
        rows.push_back({row_begin, end});
        row_begin = end;
        after_space = std::string_view::npos;
        x = 0;
        // The characters carried over are measured again from 0, because a tab's advance depends
        // on where the pen stands.
        for (std::size_t in = row_begin; in < at;)
          x += advances.advance(unicode::next_code_point(text, in), x);
        continue;  // the same character again, on the new row
      }
      x += advance;
      at = next;
      if (c == U' ') after_space = at;
    }
    // A "\r" before the line's end belongs to no row.
    std::size_t row_end = line_end;
    if (row_end > row_begin && text[row_end - 1] == '\r') --row_end;
    rows.push_back({row_begin, std::max(row_begin, row_end)});
    if (line_end >= text.size()) break;
    line_begin = line_end + 1;
  }
  return rows;
}

std::size_t byte_at(std::string_view text, const TextRow& row, float x, const Advances& advances) {
  float pen = 0;
  for (std::size_t at = row.begin; at < row.end;) {
    std::size_t next = at;
    const float advance = advances.advance(unicode::next_code_point(text, next), pen);
    // The nearer edge wins: for a character 10 wide at 20, x = 24 gives the offset before it and x
    // = 25 the one after.
    if (x < pen + advance / 2) return at;
    pen += advance;
    at = next;
  }
  return row.end;
}

float x_of(std::string_view text, const TextRow& row, std::size_t at, const Advances& advances) {
  float pen = 0;
  for (std::size_t in = row.begin; in < std::min(at, row.end);)
    pen += advances.advance(unicode::next_code_point(text, in), pen);
  return pen;
}

TextSelection selectable_text_selection(GuiContext& context, Id id) {
  // `id` is that of the Response selectable_text returned, under which the selection is stored.
  // The two offsets come out in ascending order.
  const BlockSelection* selection = context.find_memory<BlockSelection>(id);
  if (selection == nullptr) return {};
  return {std::min(selection->anchor, selection->caret), std::max(selection->anchor, selection->caret)};
}

Response selectable_text(Ui& ui, std::string_view id, std::string_view text, const FontId& font,
                         Colour colour) {
  GuiContext& context = ui.context();
  ImFont* imgui_font = context.font(font);
  const FontAdvances advances(imgui_font, font.size);
  const float width = std::max(ui.available_rect().width(), 1.0f);
  const BlockLayout& layout =
      layout_for(context, ui.make_id(id).with("rows"), text, width, font, advances, imgui_font);
  const float height = layout.row_height * static_cast<float>(layout.rows.size());
  const Sense sense{true, true, true, false};
  auto [rect, response] = allocate_widget(ui, {width, height}, sense, id);
  BlockSelection& selection = context.memory<BlockSelection>(response.id);
  // The text may be shorter than in the last frame, and substr throws for a start past the end.
  selection.anchor = std::min(selection.anchor, text.size());
  selection.caret = std::min(selection.caret, text.size());
  if (response.hovered || response.dragged) context.set_cursor(CursorIcon::Text);

  const auto hit = [&](Vec2 point) -> std::size_t {
    // Above the block counts as the text's start and below it as its end. The test on y also keeps
    // a negative number from the cast to size_t.
    if (layout.rows.empty() || layout.row_height <= 0 || point.y < rect.min.y) return 0;
    const auto row = static_cast<std::size_t>((point.y - rect.min.y) / layout.row_height);
    if (row >= layout.rows.size()) return text.size();
    return byte_at(text, layout.rows[row], point.x - rect.min.x, advances);
  };
  const auto pointer = context.pointer().position;
  if (response.pressed && pointer) {
    selection.caret = hit(*pointer);
    // With shift the old anchor stays, so a click extends the selection.
    if (!context.input().modifiers().shift) selection.anchor = selection.caret;
  } else if (response.dragged && pointer) {
    selection.caret = hit(*pointer);
  }
  if (response.has_focus && ui.enabled() && context.focus().scope_active(ui.focus_scope())) {
    const Modifiers ctrl{.ctrl = true};
    if (context.consume_key(keys::kA, ctrl)) {
      selection.anchor = 0;
      selection.caret = text.size();
    }
    if (context.consume_key(keys::kC, ctrl) && selection.anchor != selection.caret) {
      const std::size_t start = std::min(selection.anchor, selection.caret);
      const std::size_t end = std::max(selection.anchor, selection.caret);
      context.copy_text(text.substr(start, end - start));
    }
  }

  const Rect shown = rect.intersect(ui.clip_rect());
  if (shown.is_positive() && layout.row_height > 0) {
    const Painter painter = ui.painter();
    const auto [first, end] =
        visible_rows(shown.min.y - rect.min.y, shown.height(), layout.row_height, layout.rows.size());
    const std::size_t start = std::min(selection.anchor, selection.caret);
    const std::size_t stop = std::max(selection.anchor, selection.caret);
    const bool selecting = response.has_focus && start != stop;
    const Colour fill = ui.style().visuals.selection.bg_fill;
    for (std::size_t i = first; i < end; ++i) {
      const TextRow& row = layout.rows[i];
      const float top = rect.min.y + layout.row_height * static_cast<float>(i);
      // The test includes start == row.end, so a selection that begins at a row's end still marks
      // the break. For rows 0 to 3 and 4 to 7 and a selection from 3 to 6, the first row gets a
      // mark half a space wide and the second is filled up to offset 6.
      if (selecting && start <= row.end && stop > row.begin) {
        const float from = x_of(text, row, std::max(start, row.begin), advances);
        // A selection that runs on past the row marks its break.
        const float to = stop > row.end ? x_of(text, row, row.end, advances) + advances.space() / 2
                                        : x_of(text, row, stop, advances);
        if (to > from) {
          painter.rect_filled({{rect.min.x + from, top}, {rect.min.x + to, top + layout.row_height}}, 0,
                              fill);
        }
      }
      paint_row(context, painter, text, row, {rect.min.x, top}, font, advances, colour);
    }
    if (response.has_focus && context.focus().focus_visible()) {
      painter.rect_stroke(rect.expand(2), 2, ui.style().visuals.selection.stroke);
    }
  }
  describe(response, WidgetType::Label, std::string(text), response.enabled);
  return response;
}

}  // namespace vakro::ui
