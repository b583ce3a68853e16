#pragma once
// Text laid out as a block: glyphs of one family at one size, with letter
// spacing, optional wrapping, and a single row cut short with an ellipsis.
// Colour is chosen when the block is painted.
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/toolkit/font_id.h"
#include "ui/toolkit/geometry.h"

namespace vakro::ui {

class GuiContext;

struct TextFormat {
  FontId font;
  float letter_spacing = 0;  // points between two glyphs of a row
  // Rows break at spaces to stay within this width; none: one row per line.
  std::optional<float> wrap_width;
  // One row only: past this width the row ends with "…".
  float max_width = std::numeric_limits<float>::infinity();
  bool single_row = false;
  float line_gap = 0;  // points between two rows

  static TextFormat of(FontId font, float letter_spacing = 0) {
    TextFormat format;
    format.font = std::move(font);
    format.letter_spacing = letter_spacing;
    return format;
  }
};

struct PlacedGlyph {
  char32_t character = 0;
  Rect rect;  // relative to the block's top left, in points
  ImVec2 uv_min;
  ImVec2 uv_max;
  bool visible = true;  // false for spaces and missing glyphs
};

struct TextBlock {
  std::vector<PlacedGlyph> glyphs;
  std::vector<Rect> rows;
  Vec2 size;
  float baseline = 0;  // of the first row, below the block's top
  bool elided = false;
  // A glyph of the text, or its font itself, is still coming in a later
  // atlas: the block is laid out with what stands in, and the painter
  // leaves it out until a layout on that atlas.
  bool glyphs_coming = false;
  FontId font;
  std::string text;
  // Where ink may fall: the union of the visible glyphs' quads.
  Rect ink_rect() const;
};

// Text whose rows are not drawn in the order they are read (mixed
// directions): `display` turns a row's characters, as read, into the order
// they are drawn from left to right, so rows break and end with "…" where
// the reading says; with `right_aligned` every row ends at the block's
// right edge.
struct RowOrder {
  std::function<std::u32string(std::u32string_view)> display;
  bool right_aligned = false;
};

// One row of text in a font: its baseline below the row's top and its
// height. A text with Arabic in it has the Arabic letters' taller and
// deeper row in a font with an Arabic source.
struct TextLine {
  float baseline = 0;
  float height = 0;
};
[[nodiscard]] TextLine text_line(GuiContext& context, const FontId& font, bool arabic);

// No letter spacing falls between two characters of one Arabic run: it
// would break the letters' joins.
[[nodiscard]] TextBlock layout_text(GuiContext& context, std::string_view text, const TextFormat& format,
                                    const RowOrder* order = nullptr);

}  // namespace vakro::ui
