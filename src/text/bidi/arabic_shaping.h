#pragma once
// Arabic letters joined and shaped by FriBidi into the presentation forms
// (U+FB50–U+FDFF, U+FE70–U+FEFF) that a font maps by code point, for a text
// layout that places glyphs from left to right and knows no shaping. Pure;
// any thread.
#include <string>
#include <string_view>

namespace vakro::text {

// Joining forms and the mandatory ligatures (lam with alef), in logical order.
[[nodiscard]] std::u32string shape_arabic(std::u32string_view logical);

// The text as a left-to-right layout must draw it: every stretch of Arabic
// letters and marks shaped and turned right to left, a mark staying with
// its letter; digits, Latin and everything else in place; invisible
// format characters (marks of direction, joiners, U+FEFF) dropped.
[[nodiscard]] std::u32string arabic_display_form(std::u32string_view text);

// One line of mixed text as a left-to-right layout draws it in a paragraph
// of direction `rtl`: its runs in display order, each Arabic run shaped and
// turned, any other right-to-left run reversed with its brackets mirrored,
// left-to-right runs (digits among them) as they are; invisible format
// characters dropped.
[[nodiscard]] std::u32string bidi_display_form(std::u32string_view line, bool rtl);

}  // namespace vakro::text
