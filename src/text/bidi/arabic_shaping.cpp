#include "text/bidi/arabic_shaping.h"

#include <fribidi.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "base/unicode.h"
#include "text/bidi/bidi.h"

namespace vakro::text {
namespace {

// Letters, marks and Arabic punctuation: what the layout must turn. Digits
// keep their left-to-right order.
bool arabic_script(char32_t c) {
  return in_arabic_ranges(c) && !is_arabic_digit(c) && c != 0xFEFF;
}

// Zero-width joiners steer the joining inside a word, so they stay in its
// stretch until the shaping has read them.
bool joiner(char32_t c) {
  return c == 0x200C || c == 0x200D;
}

void append_turned(std::u32string& out, std::u32string_view logical) {
  const std::u32string shaped = shape_arabic(logical);
  // Clusters of a letter and its marks, last cluster first; a mark stays
  // after its letter so the layout draws it over that letter.
  std::vector<std::u32string_view> clusters;
  const std::u32string_view view(shaped);
  for (std::size_t i = 0; i < view.size();) {
    std::size_t j = i + 1;
    while (j < view.size() && unicode::is_grapheme_extend(view[j])) ++j;
    clusters.push_back(view.substr(i, j - i));
    i = j;
  }
  for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) {
    for (const char32_t c : *it) {
      if (!unicode::is_default_ignorable(c)) out.push_back(c);
    }
  }
}

}  // namespace

std::u32string shape_arabic(std::u32string_view logical) {
  if (logical.empty() || logical.size() > static_cast<std::size_t>(INT_MAX)) return std::u32string(logical);
  const auto length = static_cast<FriBidiStrIndex>(logical.size());
  std::vector<FriBidiChar> text(logical.begin(), logical.end());
  std::vector<FriBidiCharType> types(logical.size());
  std::vector<FriBidiLevel> levels(logical.size(), 1);  // one right-to-left run
  std::vector<FriBidiArabicProp> properties(logical.size());
  fribidi_get_bidi_types(text.data(), length, types.data());
  fribidi_get_joining_types(text.data(), length, properties.data());
  fribidi_join_arabic(types.data(), length, levels.data(), properties.data());
  fribidi_shape(FRIBIDI_FLAG_SHAPE_ARAB_PRES | FRIBIDI_FLAG_SHAPE_ARAB_LIGA, levels.data(), length,
                properties.data(), text.data());
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A ligature leaves a filler where its second letter stood.
    if (text[i] == FRIBIDI_CHAR_FILL && logical[i] != FRIBIDI_CHAR_FILL) continue;
    out.push_back(static_cast<char32_t>(text[i]));
  }
  return out;
}

std::u32string arabic_display_form(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (!arabic_script(text[i])) {
      if (!unicode::is_default_ignorable(text[i])) out.push_back(text[i]);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < text.size() &&
           (arabic_script(text[j]) || joiner(text[j]) || unicode::is_grapheme_extend(text[j]))) {
      ++j;
    }
    append_turned(out, text.substr(i, j - i));
    i = j;
  }
  return out;
}

std::u32string bidi_display_form(std::u32string_view line, bool rtl) {
  const std::vector<BidiRun> runs = bidi_runs(unicode::encode_utf8(line), rtl);
  std::u32string out;
  out.reserve(line.size());
  for (const std::size_t index : visual_run_order(runs, rtl)) {
    std::u32string run = unicode::decode_utf8(runs[index].text);
    const bool arabic = std::any_of(run.begin(), run.end(), in_arabic_ranges);
    if (runs[index].rtl && !arabic) {
      std::reverse(run.begin(), run.end());
      for (char32_t& c : run) c = mirrored(c);
    }
    out += arabic_display_form(run);
  }
  return out;
}

}  // namespace vakro::text
