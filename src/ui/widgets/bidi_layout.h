#pragma once
// Mixed Arabic and Latin text laid out in rows: each run of one direction
// is a text block of its own (an Arabic run shaped and turned by the text
// block, a right-to-left run of other characters reversed and mirrored,
// digits among Arabic one block per digit), the runs of a row placed side
// by side in display order, rows broken at spaces of the paragraph's
// direction. Nothing is kept between calls. Window thread only.
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "text/bidi/bidi.h"
#include "ui/toolkit/painter.h"
#include "ui/widgets/text_block.h"

namespace vakro::ui {

enum class Align : std::uint8_t { Left, Center, Right };

struct BidiRow {
  std::vector<std::pair<SharedTextBlock, float>> pieces;  // block and its x from the row's left edge
  float width = 0;
  float height = 0;
  float baseline = 0;  // below the row's top, where every piece's baseline lies
};

struct BidiLayout {
  std::vector<BidiRow> rows;  // top to bottom
  float width = 0;            // the widest row
  float height = 0;           // the rows' heights added up
  // What a row of the text's Arabic adds to the family's own line, above
  // and below it; 0 for a text without Arabic.
  float reach = 0;
};

inline constexpr float kUnlimitedWidth = std::numeric_limits<float>::infinity();
// What a row adds below its text.
inline constexpr float kBidiRowExtra = 2.0f;

// The pure part of the layout: runs and their widths in, rows out.
struct BidiItem {
  bool is_space = false;
  bool rtl = false;
  float width = 0;
};
struct BidiRowRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};
// Rows of one paragraph, breaking only at spaces of the paragraph's
// direction; a word wider than `max_width` gets a row of its own.
[[nodiscard]] std::vector<BidiRowRange> break_bidi_rows(const std::vector<BidiItem>& items, bool rtl,
                                                        float max_width);
// The row's runs without the spaces at its ends.
[[nodiscard]] BidiRowRange trim_row_spaces(const std::vector<BidiItem>& items, BidiRowRange row);

// `arabic_line`: the rows take the Arabic letters' taller line even when
// the text holds none, as a label beside Arabic ones in an Arabic interface,
// so that side by side they stand on one baseline.
[[nodiscard]] BidiLayout layout_bidi_text(GuiContext& context, std::string_view text, bool rtl,
                                          const FontId& font, float max_width = kUnlimitedWidth,
                                          bool arabic_line = false);

// Rows from the rectangle's top down, each aligned in it; nothing clipped to it.
void paint_bidi_layout(const BidiLayout& layout, const Painter& painter, const Rect& rect, Align align,
                       Colour colour);
// A row's left edge in `rect` for an alignment.
[[nodiscard]] float aligned_left(const Rect& rect, float row_width, Align align);

}  // namespace vakro::ui
