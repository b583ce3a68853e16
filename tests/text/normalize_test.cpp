/*
 * Checks the text mappings that search relies on: one folds spelling variants into a common form,
 * the other two retype a text as if the keyboard had been on the other layout. All rows share one
 * table, and each names the function it runs through, so a new case needs one more row and no new
 * test.
 */
#include <gtest/gtest.h>

#include "support/named_rows.h"
#include "text/search/normalize.h"

namespace vakro::text::search {
namespace {

using rows::PrintTo;
using rows::row_name;

// Chooses which mapping a row exercises; the switch in the test body needs a branch for each
// value.
enum class Function { Normalize, LatinToArabic, ArabicToLatin };

struct TextRow {
  const char* name;
  Function function;
  std::string_view input;
  std::string_view output;
};

class SearchText : public ::testing::TestWithParam<TextRow> {};

TEST_P(SearchText, Maps) {
  const auto& row = GetParam();
  switch (row.function) {
    case Function::Normalize:
      EXPECT_EQ(normalize_search_text(row.input), row.output);
      break;
    case Function::LatinToArabic:
      EXPECT_EQ(latin_keys_to_arabic(row.input), row.output);
      break;
    case Function::ArabicToLatin:
      EXPECT_EQ(arabic_keys_to_latin(row.input), row.output);
      break;
  }
}

// Short names that keep the table rows below readable.
constexpr auto N = Function::Normalize;
constexpr auto LA = Function::LatinToArabic;
constexpr auto AL = Function::ArabicToLatin;

// Marks inside a word vanish (zero width joiner, tatweel, harakat), whereas punctuation and bad
// bytes become a space, and spaces at the ends are dropped. The BadBytes literal is split because
// a hex escape takes every hex digit that follows, so "\xffb" would swallow the b. One Latin key,
// b, types two Arabic letters: "b1" gives them plus the digit, and the adjacent pair maps back to
// b, while a space between them gives "g h". Characters without a key stay, lowercased on the way
// to Arabic.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchText,
    ::testing::Values(TextRow{"Punctuation", N, "Hello,   World!", "hello world"},
                      TextRow{"SharpS", N, "Straße", "strasse"}, TextRow{"CapitalSharpS", N, "GROẞ", "gross"},
                      TextRow{"Separators", N, "x-y_z", "x y z"}, TextRow{"HamzaAlef", N, "أحمد", "احمد"},
                      TextRow{"TehMarbuta", N, "مدرسة", "مدرسه"},
                      TextRow{"AlefMaksura", N, "مستشفى", "مستشفي"}, TextRow{"Harakat", N, "مُحَمَّد", "محمد"},
                      TextRow{"Digits", N, "١٢٣ and ۴۵", "123 and 45"},
                      TextRow{"ZeroWidthJoiner", N, "ab\u200dcd", "abcd"},
                      TextRow{"Tatweel", N, "كـتاب", "كتاب"},
                      TextRow{"SlashBetweenWords", N, "Brightness/Contrast", "brightness contrast"},
                      TextRow{"OnlyMarks", N, " ,.\u200f ", ""}, TextRow{"Edges", N, "--a--", "a"},
                      TextRow{"DottedCapitalI", N, "İ", "i\u0307"}, TextRow{"RomanNumeral", N, "Ⅻ", "ⅻ"},
                      TextRow{"BadBytes", N,
                              "a\xff"
                              "b",
                              "a b"},
                      TextRow{"Hello", LA, "Hello", "اثممخ"}, TextRow{"WrongLayoutWord", LA, "w,v", "صور"},
                      TextRow{"LamAlefKey", LA, "b1", "لا1"}, TextRow{"NoRowLowered", LA, "Ä", "ä"},
                      TextRow{"Photo", AL, "حاخفخ", "photo"}, TextRow{"LamAlefPair", AL, "لأ", "b"},
                      TextRow{"LoneLamAlef", AL, "ل ا", "g h"}, TextRow{"MaddaAlone", AL, "آ", "آ"},
                      TextRow{"LatinKeepsCase", AL, "W", "W"}),
    row_name<TextRow>);

}  // namespace
}  // namespace vakro::text::search
