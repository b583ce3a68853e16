/*
 * Turns UTF-8 text into directional runs and joins them in the order a left-to-right layout draws
 * them. Each character gets a class, neutrals are resolved from their neighbours, and runs are cut
 * where direction changes or a space stands. to_display_order chains the two stages: bidi_runs
 * builds the list, then visual_run_order returns a permutation of its indices. Both stages must
 * get the same paragraph direction, because it settles neutrals in the first and levels in the
 * second.
 */
#include "text/bidi/bidi.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "base/unicode.h"

namespace vakro::text {

bool in_arabic_ranges(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
         (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool holds_arabic(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (in_arabic_ranges(unicode::next_code_point(text, at))) return true;
  }
  return false;
}

bool is_arabic_digit(char32_t c) {
  return (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9);
}

bool is_letter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
         (c >= 0xAA && c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC));
}

BidiClass bidi_class(char32_t c) {
  // Digits are tested before the Arabic ranges because U+0660–U+0669 and U+06F0–U+06F9 lie inside
  // U+0600–U+06FF and would otherwise come out Rtl.
  if ((c >= U'0' && c <= U'9') || is_arabic_digit(c)) return BidiClass::Ltr;
  // U+066B and U+066C are number separators, so they fall through to Neutral. Between two digits
  // they then resolve to Ltr and the number stays in one run.
  if (in_arabic_ranges(c) && c != 0x066B && c != 0x066C) return BidiClass::Rtl;
  return is_letter(c) ? BidiClass::Ltr : BidiClass::Neutral;
}

char32_t mirrored(char32_t c) {
  switch (c) {
    case U'(':
      return U')';
    case U')':
      return U'(';
    case U'<':
      return U'>';
    case U'>':
      return U'<';
    case U'[':
      return U']';
    case U']':
      return U'[';
    case U'{':
      return U'}';
    case U'}':
      return U'{';
    case U'\u00AB':
      return U'\u00BB';
    case U'\u00BB':
      return U'\u00AB';
    default:
      return c;
  }
}

std::vector<BidiRun> bidi_runs(std::string_view text, bool rtl) {
  // Ill-formed bytes become U+FFFD first, so runs are slices of one text.
  std::string repaired;
  if (!unicode::is_valid_utf8(text)) {
    repaired = unicode::encode_utf8(unicode::decode_utf8(text));
    // The view now points into a local string, so the runs returned must own copies of their text.
    text = repaired;
  }
  struct Character {
    std::size_t start;
    BidiClass cls;
    bool arabic;
    bool space;
  };
  std::vector<Character> characters;
  characters.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const auto byte = static_cast<unsigned char>(text[at]);
    const char32_t c = byte < 0x80 ? static_cast<char32_t>(text[at++]) : unicode::next_code_point(text, at);
    characters.push_back({start, bidi_class(c), in_arabic_ranges(c), c == U' '});
  }

  // Each stretch of neutrals takes the class on both sides when they agree,
  // else the paragraph's; the text's ends count as the paragraph's class.
  const BidiClass paragraph = rtl ? BidiClass::Rtl : BidiClass::Ltr;
  for (std::size_t i = 0; i < characters.size();) {
    if (characters[i].cls != BidiClass::Neutral) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < characters.size() && characters[j].cls == BidiClass::Neutral) ++j;
    // Stretches are maximal, so the character before one is strong. With an Rtl paragraph, a space
    // between "a" and an Arabic letter has Ltr before and Rtl after, and becomes Rtl.
    const BidiClass before = i == 0 ? paragraph : characters[i - 1].cls;
    const BidiClass after = j == characters.size() ? paragraph : characters[j].cls;
    for (std::size_t k = i; k < j; ++k) characters[k].cls = before == after ? before : paragraph;
    i = j;
  }

  std::vector<BidiRun> runs;
  std::size_t run_start = 0;
  // A run's end is known only when the next one starts, so text is filled in late. The first call
  // finds no run and does nothing.
  auto close_run = [&](std::size_t end) {
    if (!runs.empty()) runs.back().text = std::string(text.substr(run_start, end - run_start));
  };
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const Character& c = characters[i];
    const bool char_rtl = c.cls == BidiClass::Rtl;
    // The empty check must come first: it guards runs.back() and characters[i - 1]. A space always
    // stands alone, so "ab 12" gives "ab", " " and "12". Inside Rtl text, punctuation outside the
    // Arabic ranges is also cut from the letters.
    const bool starts = runs.empty() || char_rtl != runs.back().rtl || c.space ||
                        (char_rtl && c.arabic != characters[i - 1].arabic) || runs.back().is_space;
    if (!starts) continue;
    close_run(c.start);
    runs.push_back({{}, char_rtl, c.space});
    run_start = c.start;
  }
  close_run(text.size());
  return runs;
}

std::vector<std::size_t> visual_run_order(std::span<const BidiRun> runs, bool rtl) {
  std::vector<int> levels(runs.size());
  std::transform(runs.begin(), runs.end(), levels.begin(),
                 [rtl](const BidiRun& run) { return run.rtl ? 1 : (rtl ? 2 : 0); });
  std::vector<std::size_t> order(runs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const int highest = levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
  // Reverses each stretch at or above the level, highest level first. In an Rtl paragraph, levels
  // 1, 2, 2, 1 go from 0 1 2 3 to 0 2 1 3 and then 3 1 2 0, so neighbouring Ltr runs still read
  // left to right. Levels are looked up through order because the positions have already moved.
  for (int level = highest; level >= 1; --level) {
    for (std::size_t i = 0; i < order.size();) {
      if (levels[order[i]] < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < order.size() && levels[order[j]] >= level) ++j;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                   order.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  return order;
}

std::string to_display_order(std::string_view text, bool rtl) {
  const std::vector<BidiRun> runs = bidi_runs(text, rtl);
  std::string out;
  out.reserve(text.size());
  for (const std::size_t index : visual_run_order(runs, rtl)) out += runs[index].text;
  return out;
}

}  // namespace vakro::text
