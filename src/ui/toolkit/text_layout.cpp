#include "ui/toolkit/text_layout.h"

#include <imgui_internal.h>

#include <cmath>

#include "ui/toolkit/gui_context.h"

namespace vakro::ui {

char32_t next_code_point(std::string_view text, std::size_t& at) {
  unsigned int c = 0;
  const char* begin = text.data() + at;
  const int used = ImTextCharFromUtf8(&c, begin, text.data() + text.size());
  at += used > 0 ? static_cast<std::size_t>(used) : 1;
  return c == 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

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

}  // namespace

TextBlock layout_text(GuiContext& context, std::string_view text, const TextFormat& format) {
  TextBlock block;
  block.font = format.font;
  block.text = std::string(text);
  ImFont* font = context.font(format.font);
  if (font == nullptr || font->FontSize <= 0) return block;
  const float scale = format.font.size / font->FontSize;
  const float row_height = std::ceil((font->Ascent - font->Descent) * scale);

  auto place = [&](char32_t c, float x) -> std::pair<PlacedGlyph, float> {
    PlacedGlyph placed;
    placed.character = c;
    const ImFontGlyph* glyph = font->FindGlyph(static_cast<ImWchar>(c <= 0xFFFF ? c : 0xFFFD));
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

  std::vector<Row> rows(1);
  auto add_to_row = [&](Row& row, char32_t c) {
    const float x = row.glyphs.empty() ? 0.0f : row.width + format.letter_spacing;
    auto [placed, advance] = place(c, x);
    row.glyphs.push_back(placed);
    row.width = x + advance;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const char32_t c = next_code_point(text, at);
    if (c == U'\r') continue;
    if (c == U'\n') {
      if (format.single_row) {
        add_to_row(rows.back(), U' ');
        continue;
      }
      rows.emplace_back();
      continue;
    }
    Row& row = rows.back();
    add_to_row(row, c);
    if (format.wrap_width && !format.single_row && row.width > *format.wrap_width && c != U' ') {
      // Break at the last space of the row; a word longer than the width stays whole.
      std::size_t space = row.glyphs.size();
      while (space > 0 && row.glyphs[space - 1].character != U' ') --space;
      if (space > 0 && space < row.glyphs.size()) {
        Row next;
        std::vector<PlacedGlyph> moved(row.glyphs.begin() + static_cast<std::ptrdiff_t>(space),
                                       row.glyphs.end());
        row.glyphs.resize(space - 1);  // the space itself ends the row
        row.width = row.glyphs.empty() ? 0 : row.glyphs.back().rect.max.x;
        if (!row.glyphs.empty()) {
          // The advance of the last glyph, not its ink, ends the row.
          row.width = 0;
          Row again;
          for (const PlacedGlyph& g : row.glyphs) add_to_row(again, g.character);
          row = std::move(again);
        }
        for (const PlacedGlyph& g : moved) add_to_row(next, g.character);
        rows.push_back(std::move(next));
      }
    }
  }

  if (format.single_row && rows.front().width > format.max_width) {
    Row& row = rows.front();
    auto [ellipsis, ellipsis_advance] = place(U'…', 0);
    while (!row.glyphs.empty()) {
      row.glyphs.pop_back();
      Row again;
      for (const PlacedGlyph& g : row.glyphs) add_to_row(again, g.character);
      const float gap = again.glyphs.empty() ? 0 : format.letter_spacing;
      if (again.width + gap + ellipsis_advance <= format.max_width || again.glyphs.empty()) {
        row = std::move(again);
        break;
      }
    }
    add_to_row(row, U'…');
    block.elided = true;
  }

  float y = 0;
  float width = 0;
  for (Row& row : rows) {
    for (PlacedGlyph& glyph : row.glyphs) {
      glyph.rect.min.y += y;
      glyph.rect.max.y += y;
      block.glyphs.push_back(glyph);
    }
    block.rows.push_back({{0, y}, {row.width, y + row_height}});
    width = std::max(width, row.width);
    y += row_height;
  }
  block.size = {width, y};
  return block;
}

}  // namespace vakro::ui
