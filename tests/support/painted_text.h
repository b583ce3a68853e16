#pragma once
// Reading Arabic order off the glyphs the painter received in the last
// finished pass (GuiContext::record_painted_text must be on): which
// character was drawn rightmost in a widget's rectangle, and the form in
// which a text's first letter is drawn once shaped.
#include <optional>
#include <string_view>

#include "base/unicode.h"
#include "text/bidi/arabic_shaping.h"
#include "ui/toolkit/gui_context.h"

namespace vakro::test_support {

// The character whose glyph reaches furthest right among the glyphs whose
// centres lie in `area`; none when nothing was drawn there.
inline std::optional<char32_t> rightmost_character(const ui::GuiContext& context, const ui::Rect& area) {
  std::optional<char32_t> found;
  float right = -1e9f;
  for (const ui::PaintedText& text : context.painted_text()) {
    for (std::size_t i = 0; i < text.glyphs.size(); ++i) {
      const ui::Rect& glyph = text.glyphs[i];
      if (!area.contains(glyph.center()) || glyph.max.x <= right) continue;
      right = glyph.max.x;
      found = text.characters[i];
    }
  }
  return found;
}

// The same for the leftmost.
inline std::optional<char32_t> leftmost_character(const ui::GuiContext& context, const ui::Rect& area) {
  std::optional<char32_t> found;
  float left = 1e9f;
  for (const ui::PaintedText& text : context.painted_text()) {
    for (std::size_t i = 0; i < text.glyphs.size(); ++i) {
      const ui::Rect& glyph = text.glyphs[i];
      if (!area.contains(glyph.center()) || glyph.min.x >= left) continue;
      left = glyph.min.x;
      found = text.characters[i];
    }
  }
  return found;
}

// The presentation form the text's first letter is drawn in.
inline char32_t first_letter_form(std::string_view text) {
  const std::u32string shaped = text::shape_arabic(unicode::decode_utf8(text));
  return shaped.empty() ? 0 : shaped.front();
}

}  // namespace vakro::test_support
