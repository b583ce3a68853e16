#pragma once
// Display order for text that mixes Arabic with Latin letters and digits,
// for a text layout that places pieces from left to right. A reduced form
// of the Unicode Bidirectional Algorithm on runs, not characters: neutrals
// take the class around them (or the paragraph's), runs are reordered by
// their implicit levels. Only the Arabic ranges are right-to-left; digits
// of every script are strong left-to-right; explicit embeddings, overrides,
// isolates and the weak types are not carried out. The paragraph direction
// is always the caller's. Pure; any thread. Invalid UTF-8 reads as U+FFFD.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vakro::text {

enum class BidiClass : std::uint8_t { Rtl, Ltr, Neutral };

struct BidiRun {
  std::string text;  // logical order, never empty
  bool rtl = false;
  bool is_space = false;  // one U+0020

  bool operator==(const BidiRun&) const = default;
};

// U+0600–U+06FF, U+0750–U+077F, U+08A0–U+08FF, U+FB50–U+FDFF, U+FE70–U+FEFF.
[[nodiscard]] bool in_arabic_ranges(char32_t c);
// Some character of the UTF-8 text is in those ranges.
[[nodiscard]] bool holds_arabic(std::string_view text);
[[nodiscard]] bool is_arabic_digit(char32_t c);  // Arabic-Indic and extended Arabic-Indic
[[nodiscard]] BidiClass bidi_class(char32_t c);
// An ASCII letter, or a character from U+00AA up with the Alphabetic property.
[[nodiscard]] bool is_letter(char32_t c);
// The other one of ( ), < >, [ ], { }, « »; any other character itself.
[[nodiscard]] char32_t mirrored(char32_t c);

[[nodiscard]] std::vector<BidiRun> bidi_runs(std::string_view text, bool rtl);
// Indices into `runs` (a whole run list or any stretch of one), leftmost first.
[[nodiscard]] std::vector<std::size_t> visual_run_order(std::span<const BidiRun> runs, bool rtl);
// The run texts joined in display order; characters keep their order inside runs.
[[nodiscard]] std::string to_display_order(std::string_view text, bool rtl);

}  // namespace vakro::text
