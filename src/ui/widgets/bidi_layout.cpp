/*
 * Lays mixed-direction text out in rows of positioned text blocks and paints them. Each paragraph
 * is split into directional runs, make_item measures every run and shapes it into blocks,
 * break_bidi_rows groups the items into rows, and each row is then put into visual order on its
 * own. Breaking must come before reordering, because rows are filled in reading order while x
 * positions run from left to right. Runs, items and measures share one index throughout, and the
 * row ranges refer to it.
 */
#include "ui/widgets/bidi_layout.h"

#include <algorithm>

#include "base/unicode.h"
#include "text/bidi/bidi.h"

namespace vakro::ui {
namespace {

// A run's text blocks are the range [first, last) of its paragraph's blocks.
struct Item {
  // The range is kept as indices, not pointers: a digit run can add more blocks than were
  // reserved, and the vector may then move its elements.
  BidiItem measure;
  std::size_t first = 0;
  std::size_t last = 0;
};

std::string mirrored_text(std::u32string_view characters, bool reverse) {
  std::u32string out(characters);
  if (reverse) std::reverse(out.begin(), out.end());
  for (char32_t& c : out) c = text::mirrored(c);
  return unicode::encode_utf8(out);
}

bool ascii_only(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Decides who puts a run into visual order, this code or the text block. Turning it in both places
// would restore the reading order, and turning it in neither would show it backwards. A space gets
// no block, only a width, so its range stays empty.
Item make_item(SharedTextBlocks& shared, const text::BidiRun& run, const TextFormat& format,
               float space_width, std::vector<SharedTextBlock>& blocks) {
  Item item;
  item.measure.is_space = run.is_space;
  item.measure.rtl = run.rtl;
  item.first = blocks.size();
  item.last = blocks.size();
  if (run.is_space) {
    item.measure.width = space_width;
    return item;
  }
  auto block = [&](std::string_view text) {
    blocks.push_back(shared.get(text, format));
    item.measure.width += blocks.back()->size.x;
    item.last = blocks.size();
  };
  if (ascii_only(run.text)) {
    if (!run.rtl) {
      block(run.text);
    } else {
      // Not Arabic: turned here, as the text block would not turn it.
      std::string turned(run.text.rbegin(), run.text.rend());
      // Reversing the characters also turns brackets the wrong way round, so each is swapped for
      // its mirror: "(!" becomes "!(" and then "!)".
      for (char& c : turned) c = static_cast<char>(text::mirrored(static_cast<unsigned char>(c)));
      block(turned);
    }
    return item;
  }
  std::size_t at = 0;
  const bool arabic_run = text::in_arabic_ranges(unicode::next_code_point(run.text, at));
  if (run.rtl && arabic_run) {
    // A right-to-left run is all Arabic or none, and no Arabic character
    // mirrors; the text block turns Arabic by itself.
    block(run.text);
    return item;
  }
  const std::u32string characters = unicode::decode_utf8(run.text);
  const bool arabic = std::any_of(characters.begin(), characters.end(), text::in_arabic_ranges);
  if (run.rtl) {
    block(mirrored_text(characters, !arabic));
  } else if (arabic) {
    // Arabic-Indic digits one by one, so the text block cannot turn them.
    for (std::size_t i = 0; i < characters.size(); ++i) block(unicode::encode_utf8(characters.substr(i, 1)));
  } else {
    block(run.text);
  }
  return item;
}

// A space running against the paragraph doesn't break; it belongs to an embedded phrase and stays
// within the word around it.
bool break_opportunity(const BidiItem& item, bool rtl) {
  return item.is_space && item.rtl == rtl;
}

}  // namespace

// Fills rows greedily. Widths 30, space 5, 40 with a max_width of 60: 30 + 5 + 40 = 75 is too
// wide, so the rows are {0, 2} and {2, 3}. The space stays at the end of the first row until
// trim_row_spaces removes it. No items give the one row {0, 0}, which keeps an empty line's
// height.
std::vector<BidiRowRange> break_bidi_rows(const std::vector<BidiItem>& items, bool rtl, float max_width) {
  std::vector<BidiRowRange> rows;
  const std::size_t count = items.size();
  std::size_t start = 0;
  float width = 0;
  std::size_t p = 0;
  while (p < count) {
    while (p < count && break_opportunity(items[p], rtl)) width += items[p++].width;
    if (p == count) break;
    std::size_t end = p;
    float word = 0;
    while (end < count && !break_opportunity(items[end], rtl)) word += items[end++].width;
    const bool has_text = std::any_of(items.begin() + static_cast<std::ptrdiff_t>(start),
                                      items.begin() + static_cast<std::ptrdiff_t>(p),
                                      [](const BidiItem& item) { return !item.is_space; });
    // Without text before it, a word stays in the current row however wide it is. This keeps
    // leading spaces from making a row of their own, and an overlong word is not split.
    if (width + word > max_width && has_text) {
      rows.push_back({start, p});
      start = p;
      width = word;
    } else {
      width += word;
    }
    p = end;
  }
  rows.push_back({start, count});
  return rows;
}

// Spaces at either end would widen the row and push its text off the aligned edge. A row of spaces
// alone ends up empty, with begin equal to end.
BidiRowRange trim_row_spaces(const std::vector<BidiItem>& items, BidiRowRange row) {
  while (row.begin < row.end && items[row.begin].is_space) ++row.begin;
  while (row.end > row.begin && items[row.end - 1].is_space) --row.end;
  return row;
}

BidiLayout layout_bidi_text(GuiContext& context, std::string_view text, bool rtl, const FontId& font,
                            float max_width, bool arabic_line) {
  const TextFormat format = TextFormat::of(font);
  SharedTextBlocks shared(context);
  // A text with Arabic in it keeps the Arabic line on every row, its Latin
  // ones too, so its rows stand evenly apart.
  const bool arabic = arabic_line || text::holds_arabic(text);
  const TextLine line = text_line(context, font, arabic);

  BidiLayout layout;
  if (arabic) layout.reach = line.height - text_line(context, font, false).height;
  // The space is measured between two letters and the letters subtracted: 21 for "a a" less 16 for
  // "aa" gives 5. The floor of 1 keeps words apart in a font that reports no difference.
  const float space_width =
      std::max(1.0f, shared.get("a a", format)->size.x - shared.get("aa", format)->size.x);

  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string_view paragraph =
        text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    const std::vector<text::BidiRun> runs = text::bidi_runs(paragraph, rtl);
    std::vector<Item> items;
    std::vector<BidiItem> measures;
    std::vector<SharedTextBlock> blocks;
    items.reserve(runs.size());
    measures.reserve(runs.size());
    blocks.reserve(runs.size());
    for (const text::BidiRun& run : runs) {
      items.push_back(make_item(shared, run, format, space_width, blocks));
      measures.push_back(items.back().measure);
    }
    for (const BidiRowRange range : break_bidi_rows(measures, rtl, max_width)) {
      const BidiRowRange kept = trim_row_spaces(measures, range);
      const auto row_runs = std::span(runs).subspan(kept.begin, kept.end - kept.begin);
      BidiRow row;
      float x = 0;
      // The pieces stand on one baseline: an Arabic one reaches higher and
      // deeper than the Latin beside it.
      row.baseline = line.baseline;
      // Starting from the font's own line gives a row without pieces its full height, and taller
      // blocks can only extend it.
      float below = line.height - line.baseline;
      // The order is worked out for the trimmed row alone and its indices count from the row's
      // start, hence kept.begin is added to reach the paragraph's items.
      for (const std::size_t index : text::visual_run_order(row_runs, rtl)) {
        const Item& item = items[kept.begin + index];
        if (item.measure.is_space) {
          x += item.measure.width;
          continue;
        }
        for (std::size_t b = item.first; b < item.last; ++b) {
          const SharedTextBlock& block = blocks[b];
          row.pieces.emplace_back(block, x);
          x += block->size.x;
          row.baseline = std::max(row.baseline, block->baseline);
          below = std::max(below, block->size.y - block->baseline);
        }
      }
      row.width = x;
      row.height = row.baseline + below + kBidiRowExtra;
      layout.width = std::max(layout.width, row.width);
      layout.height += row.height;
      layout.rows.push_back(std::move(row));
    }
    // A newline at the very end leaves one more, empty paragraph, so "a" followed by a newline
    // takes two rows.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return layout;
}

// In a rectangle from 10 to 110 a row 40 wide starts at 10, 40 or 70 for left, center and right.
float aligned_left(const Rect& rect, float row_width, Align align) {
  switch (align) {
    case Align::Left:
      return rect.min.x;
    case Align::Center:
      return (rect.min.x + rect.max.x) / 2 - row_width / 2;
    case Align::Right:
      return rect.max.x - row_width;
  }
  return rect.min.x;
}

// The rectangle should be the one reserved for this layout. Rows are aligned in it one by one by
// their own widths, and each block is lowered by the difference between the row's baseline and its
// own.
void paint_bidi_layout(const BidiLayout& layout, const Painter& painter, const Rect& rect, Align align,
                       Colour colour) {
  float top = rect.min.y;
  for (const BidiRow& row : layout.rows) {
    const float left = aligned_left(rect, row.width, align);
    for (const auto& [block, x] : row.pieces) {
      if (block->text.empty()) continue;
      const float y = top + row.baseline - block->baseline;
      painter.text({left + x, y}, *block, colour);
    }
    top += row.height;
  }
}

}  // namespace vakro::ui
