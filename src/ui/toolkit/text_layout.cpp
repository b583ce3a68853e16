#include "ui/toolkit/text_layout.h"

#include <algorithm>
#include <cmath>

#include "base/unicode.h"
#include "text/bidi/bidi.h"
#include "ui/toolkit/gui_context.h"

namespace vakro::ui {

Rect TextBlock::ink_rect() const {
  Rect ink = Rect::nothing();
  for (const PlacedGlyph& glyph : glyphs) {
    if (glyph.visible) ink = ink.unite(glyph.rect);
  }
  return ink;
}

namespace {

struct Row {
  std::vector<PlacedGlyph> glyphs;
  float width = 0;
};

// Two neighbours inside one Arabic run: letters, marks and Arabic
// punctuation join, so nothing may come between them.
bool joined(char32_t before, char32_t c) {
  return text::bidi_class(before) == text::BidiClass::Rtl && text::bidi_class(c) == text::BidiClass::Rtl;
}

// The atlas puts each glyph below the font's ascent rounded to a pixel.
// Arabic reaches higher and deeper than the family's own letters: every row
// of a text that holds it takes its extent, so a hamza on an alef stays
// clear of the row above and the rows keep one height.
TextLine line_of(FontStore& fonts, const ImFont& font, float scale, bool arabic) {
  TextLine line{std::round(font.Ascent) * scale, std::ceil((font.Ascent - font.Descent) * scale)};
  const auto extent = arabic ? fonts.atlas().arabic_line(&font) : std::nullopt;
  if (!extent) return line;
  const float lift = std::max(0.0f, extent->ascent * scale - line.baseline);
  line.height = lift + std::max(line.height, std::ceil(line.baseline + extent->descent * scale));
  line.baseline += lift;
  return line;
}

}  // namespace

TextLine text_line(GuiContext& context, const FontId& id, bool arabic) {
  ImFont* font = context.font(id);
  if (font == nullptr || font->FontSize <= 0) return {};
  return line_of(context.font_store(), *font, id.size / font->FontSize, arabic);
}

TextBlock layout_text(GuiContext& context, std::string_view text, const TextFormat& format,
                      const RowOrder* order) {
  TextBlock block;
  block.font = format.font;
  block.text = std::string(text);
  ImFont* font = context.font(format.font);
  if (font == nullptr || font->FontSize <= 0) return block;
  FontStore& fonts = context.font_store();
  block.glyphs_coming = fonts.font_coming(format.font);
  const float scale = format.font.size / font->FontSize;
  const TextLine line = line_of(fonts, *font, scale, text::holds_arabic(text));
  // The family's own letters stand that much lower in an Arabic row.
  const float lift = line.baseline - std::round(font->Ascent) * scale;
  const float row_height = line.height;
  block.baseline = line.baseline;

  auto place = [&](char32_t c, float x) -> std::pair<PlacedGlyph, float> {
    PlacedGlyph placed;
    placed.character = c;
    const ImFontGlyph* glyph = c <= 0xFFFF ? font->FindGlyphNoFallback(static_cast<ImWchar>(c)) : nullptr;
    if (glyph == nullptr) {
      // Asked of the font by the next atlas, which the block waits for; the
      // fallback glyph stands in for its size meanwhile, and is drawn when
      // no source has it.
      if (fonts.missing_glyph(format.font, c) == FontStore::MissingGlyph::Coming) block.glyphs_coming = true;
      glyph = font->FallbackGlyph;
    }
    if (glyph == nullptr) {
      placed.visible = false;
      return {placed, 0.0f};
    }
    placed.rect = {{x + glyph->X0 * scale, glyph->Y0 * scale}, {x + glyph->X1 * scale, glyph->Y1 * scale}};
    placed.uv_min = {glyph->U0, glyph->V0};
    placed.uv_max = {glyph->U1, glyph->V1};
    placed.visible = glyph->Visible != 0;
    return {placed, glyph->AdvanceX * scale};
  };

  auto build_row = [&](std::u32string_view read) {
    std::u32string shown;
    if (order != nullptr && order->display) shown = order->display(read);
    const std::u32string_view characters = order != nullptr && order->display ? shown : read;
    Row row;
    char32_t before = 0;
    for (const char32_t c : characters) {
      const float spacing = format.letter_spacing != 0 && joined(before, c) ? 0.0f : format.letter_spacing;
      const float x = row.glyphs.empty() ? 0.0f : row.width + spacing;
      auto [placed, advance] = place(c, x);
      row.glyphs.push_back(placed);
      row.width = x + advance;
      before = c;
    }
    return row;
  };

  // Lines as code points; one row holds every line when only one row may be.
  std::vector<std::u32string> lines(1);
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = unicode::next_code_point(text, at);
    if (c == U'\r') continue;
    if (c == U'\n' && !format.single_row) {
      lines.emplace_back();
    } else {
      lines.back().push_back(c == U'\n' ? U' ' : c);
    }
  }

  std::vector<Row> rows;
  for (const std::u32string& line : lines) {
    if (!format.wrap_width || format.single_row) {
      rows.push_back(build_row(line));
      continue;
    }
    // Greedy: a row breaks at its last space once it is too wide; a word
    // wider than the width stays whole on its own row.
    std::u32string current;
    for (const char32_t c : line) {
      current.push_back(c);
      if (c == U' ' || build_row(current).width <= *format.wrap_width) continue;
      const auto space = current.find_last_of(U' ');
      if (space == std::u32string::npos || space == 0) continue;
      rows.push_back(build_row(std::u32string_view(current).substr(0, space)));
      current.erase(0, space + 1);
    }
    rows.push_back(build_row(current));
  }

  if (format.single_row && rows.front().width > format.max_width) {
    std::u32string kept = lines.front();
    // Drop characters from the end until the row and the ellipsis fit.
    while (!kept.empty() && build_row(kept + U'…').width > format.max_width) kept.pop_back();
    rows.front() = build_row(kept + U'…');
    block.elided = true;
  }

  float width = 0;
  for (const Row& row : rows) width = std::max(width, row.width);
  const bool right_aligned = order != nullptr && order->right_aligned;
  float y = 0;
  for (Row& row : rows) {
    if (&row != &rows.front()) y += format.line_gap;
    const float left = right_aligned ? width - row.width : 0.0f;
    // A row grows to hold a script that reaches deeper than the family's
    // own font (Arabic descends further than Latin), as a line box does.
    float height = row_height;
    for (PlacedGlyph& glyph : row.glyphs) {
      glyph.rect = glyph.rect.translate({0, lift});
      if (glyph.visible) height = std::max(height, std::ceil(glyph.rect.max.y));
      glyph.rect = glyph.rect.translate({left, y});
      block.glyphs.push_back(glyph);
    }
    block.rows.push_back({{left, y}, {left + row.width, y + height}});
    y += height;
  }
  block.size = {width, y};
  return block;
}

}  // namespace vakro::ui
