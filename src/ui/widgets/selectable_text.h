#pragma once
// A read-only block of left-to-right text that wraps to the area's width and
// whose text can be selected with the pointer (Ctrl+A takes all of it) and
// copied with Ctrl+C while it has the keyboard focus. Long texts stay cheap:
// the rows are broken once per text, width, font and atlas, and only the
// rows inside the clip are drawn. A text is known by its address and
// length, so one changed in place at the same length keeps its old rows:
// the blocks are for texts that stay as they are. Window thread only.
#include <cstddef>
#include <string_view>
#include <vector>

#include "ui/toolkit/ui.h"

namespace vakro::ui {

// `id` names the block (its id); the text is also its accessibility label.
Response selectable_text(Ui& ui, std::string_view id, std::string_view text, const FontId& font,
                         Colour colour);

// The selection of the block `id`, as bytes of its text [start, end).
struct TextSelection {
  std::size_t start = 0;
  std::size_t end = 0;
  bool empty() const { return start == end; }
};
[[nodiscard]] TextSelection selectable_text_selection(GuiContext& context, Id id);

// ---- the pure part ----

// One row: bytes [begin, end) of the text; a break at a space leaves the
// space at the row's end, a line's "\n" belongs to no row.
struct TextRow {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const TextRow&) const = default;
};

// How far a character moves the pen from `x`; a tab goes to the next stop.
struct Advances {
  virtual ~Advances() = default;
  virtual float advance(char32_t c, float x) const = 0;
};

// The text broken into rows no wider than `width` (a row's trailing spaces
// may overhang); a word wider than the width is broken between characters.
[[nodiscard]] std::vector<TextRow> break_rows(std::string_view text, float width, const Advances& advances);

// The byte of row `row` nearest to `x` from the row's start.
[[nodiscard]] std::size_t byte_at(std::string_view text, const TextRow& row, float x,
                                  const Advances& advances);

// The distance from the row's start to byte `at` inside it.
[[nodiscard]] float x_of(std::string_view text, const TextRow& row, std::size_t at, const Advances& advances);

}  // namespace vakro::ui
