/*
 * Pins down how UTF-8 text is validated, decoded, encoded, trimmed, case-mapped, classified and
 * shortened, mainly through tables of named cases run in a loop. The ill-formed byte strings at
 * the top are shared by several tables. One idea links many of the tests: the unit that
 * next_code_point consumes, either a whole character or a maximal ill-formed prefix, is also what
 * is_char_boundary counts and what truncate_with_ellipsis keeps or drops whole. Decoding and case
 * mapping turn bad units into U+FFFD, while trimming and truncating leave them as they are.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vakro::unicode {
namespace {

using namespace std::string_view_literals;

// Ill-formed inputs. Hex escapes are split from following literals so a
// letter is not read as one more hex digit.
constexpr std::string_view kOverlongSlash2 = "\xC0\xAF";              // '/' in two bytes
// C1 BF carries the bits 00001 and 111111, which make 0x7F, a value that already fits in one byte.
// For that reason C0 and C1 can never lead a well-formed sequence.
constexpr std::string_view kOverlongC1 = "\xC1\xBF";                  // U+007F in two bytes
constexpr std::string_view kOverlongSlash3 = "\xE0\x80\xAF";          // '/' in three bytes
// After E0 the second byte must be at least A0; 9F is the highest value that is still overlong.
constexpr std::string_view kOverlongBelow800 = "\xE0\x9F\xBF";        // U+07FF in three bytes
constexpr std::string_view kOverlongSlash4 = "\xF0\x80\x80\xAF";      // '/' in four bytes
// After F0 the second byte must be at least 90, so 8F sits just below the allowed range.
constexpr std::string_view kOverlongBelow10000 = "\xF0\x8F\xBF\xBF";  // U+FFFF in four bytes
// After ED only 80..9F may follow. A0 is the first byte that would lead into the surrogates, so
// the decoder has to reject it at the second byte.
constexpr std::string_view kHighSurrogate = "\xED\xA0\x80";           // U+D800
constexpr std::string_view kLowSurrogate = "\xED\xBF\xBF";            // U+DFFF
// After F4 only 80..8F may follow, because 90 would already mean U+110000.
constexpr std::string_view kAboveMax = "\xF4\x90\x80\x80";            // U+110000
constexpr std::string_view kLeadF5 = "\xF5\x80\x80\x80";
constexpr std::string_view kByteFF = "\xFF";
constexpr std::string_view kTruncated2 = "\xC3";          // é without its last byte
constexpr std::string_view kTruncated3 = "\xE2\x82";      // € without its last byte
constexpr std::string_view kTruncated4 = "\xF0\x9F\x98";  // 😀 without its last byte
constexpr std::string_view kStrayContinuation = "\x80";
// The A is no continuation byte, so the bad unit is C3 alone and the A must survive as a character
// of its own.
constexpr std::string_view kLeadThenAscii =
    "\xC3"
    "A";

// Joins pieces by their stored lengths, so ill-formed bytes and separately written literals can be
// combined without a hex escape running into the letter after it.
std::string cat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text.append(piece);
  return text;
}

TEST(UnicodeUtf8Test, ValidatesWellFormedAndRejectsIllFormed) {
  struct Case {
    std::string name;
    std::string text;
    bool valid;
  };
  // The valid rows sit right beside the forbidden ranges: ED 9F BF is U+D7FF and EE 80 80 is
  // U+E000, the neighbours of the surrogates, and F4 8F BF BF is U+10FFFF. The row with an
  // embedded nul passes its length, since the constructor would otherwise stop after the a.
  const std::vector<Case> cases = {
      {"empty", "", true},
      {"ascii", "plain text", true},
      {"embedded nul", std::string("a\0b", 3), true},
      {"two bytes", "é", true},
      {"three bytes", "€", true},
      {"four bytes", "😀", true},
      {"arabic", "مرحبا", true},
      {"last before surrogates", "\xED\x9F\xBF", true},
      {"first after surrogates", "\xEE\x80\x80", true},
      {"largest code point", "\xF4\x8F\xBF\xBF", true},
      {"replacement character itself", "\xEF\xBF\xBD", true},
      {"overlong two bytes", std::string(kOverlongSlash2), false},
      {"overlong C1 lead", std::string(kOverlongC1), false},
      {"overlong three bytes", std::string(kOverlongSlash3), false},
      {"overlong below U+0800", std::string(kOverlongBelow800), false},
      {"overlong four bytes", std::string(kOverlongSlash4), false},
      {"overlong below U+10000", std::string(kOverlongBelow10000), false},
      {"high surrogate", std::string(kHighSurrogate), false},
      {"low surrogate", std::string(kLowSurrogate), false},
      {"above U+10FFFF", std::string(kAboveMax), false},
      {"F5 lead", std::string(kLeadF5), false},
      {"FF byte", std::string(kByteFF), false},
      {"truncated two-byte", std::string(kTruncated2), false},
      {"truncated three-byte", std::string(kTruncated3), false},
      {"truncated four-byte", std::string(kTruncated4), false},
      {"truncated at end of text", cat({"ok ", kTruncated3}), false},
      {"stray continuation", cat({"a", kStrayContinuation, "b"}), false},
      {"lead followed by ascii", std::string(kLeadThenAscii), false},
  };
  for (const Case& c : cases) {
    // Adds the case name to a failure message, because the rows share the same assertion line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.text), c.valid);
  }
}

TEST(UnicodeUtf8Test, DecodesCodePointsAndReplacesEachMaximalIllFormedPrefix) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<char32_t> code_points;
    std::vector<std::size_t> ends;  // `pos` after each call
  };
  // In the mixed row the characters take 1, 2, 3 and 4 bytes, which gives the end positions 1, 3,
  // 6 and 10. The ill-formed rows show where a bad unit stops: at the first byte that cannot
  // continue the sequence, which is then read again as a possible start. So E2 82 gives one
  // replacement, but ED A0 80 gives three.
  const std::vector<Case> cases = {
      {"empty", "", {}, {}},
      {"mixed widths", "aé€😀", {U'a', 0xE9, 0x20AC, 0x1F600}, {1, 3, 6, 10}},
      {"arabic", "سلام", {0x0633, 0x0644, 0x0627, 0x0645}, {2, 4, 6, 8}},
      {"largest code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}, {4}},
      {"real replacement character", "\xEF\xBF\xBD", {0xFFFD}, {3}},
      // C0 can begin nothing, so each byte is its own bad unit.
      {"overlong two bytes", std::string(kOverlongSlash2), {0xFFFD, 0xFFFD}, {1, 2}},
      // E0 needs A0..BF next, so 80 does not belong to its sequence.
      {"overlong three bytes", std::string(kOverlongSlash3), {0xFFFD, 0xFFFD, 0xFFFD}, {1, 2, 3}},
      {"surrogate", std::string(kHighSurrogate), {0xFFFD, 0xFFFD, 0xFFFD}, {1, 2, 3}},
      {"above U+10FFFF", std::string(kAboveMax), {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, {1, 2, 3, 4}},
      // A truncated but otherwise valid prefix is one bad unit.
      {"truncated three-byte", std::string(kTruncated3), {0xFFFD}, {2}},
      {"truncated four-byte", std::string(kTruncated4), {0xFFFD}, {3}},
      {"truncated then ascii", cat({kTruncated3, "A"}), {0xFFFD, U'A'}, {2, 3}},
      {"lead then ascii", std::string(kLeadThenAscii), {0xFFFD, U'A'}, {1, 2}},
      {"stray continuations",
       cat({kStrayContinuation, kStrayContinuation, "z"}),
       {0xFFFD, 0xFFFD, U'z'},
       {1, 2, 3}},
      {"FF then valid", cat({kByteFF, "é"}), {0xFFFD, 0xE9}, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char32_t> code_points;
    std::vector<std::size_t> ends;
    // The loop has no step of its own: next_code_point moves pos forward. It must consume at least
    // one byte on ill-formed input too, or this loop would not end.
    for (std::size_t pos = 0; pos < c.text.size();) {
      code_points.push_back(next_code_point(c.text, pos));
      // Read after the call, so it is the offset just past the unit that was decoded.
      ends.push_back(pos);
    }
    EXPECT_EQ(code_points, c.code_points);
    EXPECT_EQ(ends, c.ends);
  }
}

TEST(UnicodeUtf8Test, DecodingAtOrPastTheEndYieldsReplacementAndStaysAtTheEnd) {
  const std::string_view text = "ab";
  // Position 2 is exactly the end of the text and 7 lies beyond it. In both cases pos must finish
  // at 2, so a position that was too large is pulled back to the size.
  for (std::size_t start : {std::size_t{2}, std::size_t{7}}) {
    SCOPED_TRACE(start);
    std::size_t pos = start;
    EXPECT_EQ(next_code_point(text, pos), U'\uFFFD');
    EXPECT_EQ(pos, text.size());
  }
}

TEST(UnicodeUtf8Test, EncodesEachLengthAndReplacesNonScalarValues) {
  struct Case {
    char32_t code_point;
    std::string_view bytes;
  };
  // The rows take the lowest and highest code point of each encoded length, and the values on both
  // sides of the surrogates. Surrogates and values above U+10FFFF have no UTF-8 form and come out
  // as EF BF BD, the encoding of U+FFFD. The nul needs the sv suffix, since a view made from a
  // plain literal would be empty.
  const std::vector<Case> cases = {
      {0x0000, "\0"sv},
      {0x007F, "\x7F"},
      {0x0080, "\xC2\x80"},
      {0x07FF, "\xDF\xBF"},
      {0x0800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
      {0xFFFFFFFF, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned long>(c.code_point));
    // The string starts non-empty to show that the encoder appends and does not overwrite what is
    // there.
    std::string out = "x";
    append_utf8(out, c.code_point);
    EXPECT_EQ(out, cat({"x", c.bytes}));
    EXPECT_TRUE(is_valid_utf8(out));
  }
}

TEST(UnicodeUtf8Test, WholeTextsDecodeToCodePointsAndEncodeBack) {
  // D8 A7 gives 0x18 << 6 | 0x27 = 0x627, and E4 B8 AD gives 0x4 << 12 | 0x38 << 6 | 0x2D =
  // 0x4E2D.
  EXPECT_EQ(decode_utf8("a\xD8\xA7\xE4\xB8\xAD"), (std::u32string{U'a', 0x0627, 0x4E2D}));
  // FF can start nothing and C3 lacks its second byte at the end of the text, so each of them
  // becomes one replacement character.
  EXPECT_EQ(decode_utf8("a\xFF\xC3"), (std::u32string{U'a', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(encode_utf8(decode_utf8("a\xD8\xA7\xF0\x9F\x98\x80")), "a\xD8\xA7\xF0\x9F\x98\x80");
  // A surrogate in UTF-32 input does not round-trip: it is written as U+FFFD, and the text after
  // it is kept.
  EXPECT_EQ(encode_utf8(std::u32string{0xD800, U'b'}),
            "\xEF\xBF\xBD"
            "b");
}

TEST(UnicodeUtf8Test, FindsCharacterBoundaries) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<bool> boundaries;  // for each index up to text.size() + 1
  };
  // The end of the text counts as a boundary and the index after it does not, so the empty text
  // gives true, then false. In the mixed row the characters start at 0, 1 and 3 and the text ends
  // at 6.
  const std::vector<Case> cases = {
      {"empty", "", {true, false}},
      {"mixed widths", "aé€", {true, true, false, true, false, false, true, false}},  // 61|C3 A9|E2 82 AC
      {"four bytes", "😀", {true, false, false, false, true, false}},
      // In ill-formed text the units of next_code_point count as characters.
      {"stray continuation is its own unit",
       cat({"ab", kStrayContinuation, "cd"}),
       {true, true, true, true, true, true, false}},
      {"stray continuation after a character",
       cat({"é", kStrayContinuation}),
       {true, false, true, true, false}},
      {"truncated sequence is one unit", cat({kTruncated3, "A"}), {true, false, true, true, false}},
      {"truncated four-byte sequence", std::string(kTruncated4), {true, false, false, true, false}},
      {"overlong bytes are separate units", std::string(kOverlongSlash3), {true, true, true, true, false}},
      {"run of continuation bytes", "\x80\x80\x80\x80\x80", {true, true, true, true, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The loop below reads one expected value for each index from 0 to size + 1, hence size + 2
    // entries. A row of the wrong length is a mistake in the table and stops the test here.
    ASSERT_EQ(c.boundaries.size(), c.text.size() + 2);
    for (std::size_t index = 0; index < c.boundaries.size(); ++index) {
      SCOPED_TRACE(index);
      EXPECT_EQ(is_char_boundary(c.text, index), c.boundaries[index]);
    }
  }
}

TEST(UnicodeTrimTest, TrimsOnlyWhiteSpaceFromTheEnds) {
  struct Case {
    std::string name;
    std::string text;
    std::string both;
    std::string start;
    std::string end;
  };
  // Each row gives the result of trimming both ends, then only the start, then only the end. What
  // counts as white space follows the Unicode property, so U+00A0 and U+3000 go while U+200B and
  // U+FEFF stay and also shield the spaces behind them. Trimming from the end has to find whole
  // units backwards, which the rows with stray or truncated bytes put to the test.
  const std::vector<Case> cases = {
      {"empty", "", "", "", ""},
      {"only white space", " \t\n ", "", "", ""},
      {"ascii spaces", "  a b  ", "a b", "a b  ", "  a b"},
      {"control white space", "\t\n\v\f\r a\r\n", "a", "a\r\n", "\t\n\v\f\r a"},
      {"no-break space", "\u00A0a\u00A0", "a", "a\u00A0", "\u00A0a"},
      {"ideographic space", "\u3000مرحبا\u3000", "مرحبا", "مرحبا\u3000", "\u3000مرحبا"},
      {"line and paragraph separators", "\u2028a\u2029", "a", "a\u2029", "\u2028a"},
      {"next line and em space", "\u0085\u2003a\u202F\u205F", "a", "a\u202F\u205F", "\u0085\u2003a"},
      {"ogham space mark", "\u1680a", "a", "a", "\u1680a"},
      {"zero width space is not white space", "\u200Ba\u200B", "\u200Ba\u200B", "\u200Ba\u200B",
       "\u200Ba\u200B"},
      {"byte order mark is not white space", "\uFEFF a \uFEFF", "\uFEFF a \uFEFF", "\uFEFF a \uFEFF",
       "\uFEFF a \uFEFF"},
      {"inner white space stays", " a\u00A0\u3000b ", "a\u00A0\u3000b", "a\u00A0\u3000b ", " a\u00A0\u3000b"},
      // A0 alone is a stray continuation byte, not U+00A0.
      {"stray A0 byte stays",
       "\xA0"
       "a\xA0",
       "\xA0"
       "a\xA0",
       "\xA0"
       "a\xA0",
       "\xA0"
       "a\xA0"},
      {"truncated lead stays", cat({" ", kTruncated2, " "}), std::string(kTruncated2),
       cat({kTruncated2, " "}), cat({" ", kTruncated2})},
      // The bad E2 must not swallow the no-break space that follows it.
      {"white space after ill-formed byte", cat({"a", "\xE2", "\u00A0"}), "a\xE2", "a\xE2\u00A0", "a\xE2"},
      {"truncated three-byte white space", cat({"a", "\xE2\x80"}), "a\xE2\x80", "a\xE2\x80", "a\xE2\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trim_white_space(c.text), c.both);
    EXPECT_EQ(trim_start_white_space(c.text), c.start);
    EXPECT_EQ(trim_end_white_space(c.text), c.end);
  }
}

TEST(UnicodeTrimTest, ReturnsAViewIntoTheInput) {
  const std::string text = "\u00A0 value \u3000";
  const std::string_view trimmed = trim_white_space(text);
  EXPECT_EQ(trimmed, "value");
  // The no-break space takes two bytes and the plain space one, so the view begins at offset 3 of
  // the same buffer. Comparing addresses proves that nothing was copied; the view is therefore
  // usable only as long as the text lives.
  EXPECT_EQ(trimmed.data(), text.data() + 3);
}

TEST(UnicodeCaseTest, AppliesFullRootLocaleMappings) {
  struct Case {
    std::string name;
    std::string text;
    std::string lower;
    std::string upper;
  };
  // Mappings may change the number of characters, as when ß becomes SS, and may depend on the
  // neighbours: a capital sigma is lowered to ς at the end of a word but to σ inside one. The full
  // stop after the last word does not prevent the final form. Ill-formed units are replaced by
  // U+FFFD on the way, so the result is well formed even when the input is not.
  const std::vector<Case> cases = {
      {"empty", "", "", ""},
      {"ascii", "Hello, World 42", "hello, world 42", "HELLO, WORLD 42"},
      {"embedded nul", std::string("A\0b", 3), std::string("a\0b", 3), std::string("A\0B", 3)},
      {"sharp s expands", "straße", "straße", "STRASSE"},
      {"final sigma", "ΑΣ", "ας", "ΑΣ"},
      {"medial sigma", "ΑΣΑ", "ασα", "ΑΣΑ"},
      {"sigma ends each word", "ΟΔΟΣ ΑΣ.", "οδος ας.", "ΟΔΟΣ ΑΣ."},
      {"capital I with dot", "İ", "i\u0307", "İ"},
      {"root locale keeps dotted i", "Iı", "iı", "II"},
      {"ligature expands", "ﬁx", "ﬁx", "FIX"},
      {"titlecase digraph", "ǅ", "ǆ", "Ǆ"},
      {"apostrophe n grows", "ŉ", "ŉ", "\u02BCN"},
      {"iota with dialytika and tonos", "ΐ", "ΐ", "\u0399\u0308\u0301"},
      {"arabic has no case", "مرحبا بك", "مرحبا بك", "مرحبا بك"},
      {"ill-formed byte becomes replacement", cat({"A", kByteFF, "b"}), "a\uFFFDb", "A\uFFFDB"},
      {"truncated tail becomes replacement", cat({"Ab", kTruncated3}), "ab\uFFFD", "AB\uFFFD"},
      {"surrogate becomes replacements", cat({"x", kHighSurrogate}), "x\uFFFD\uFFFD\uFFFD",
       "X\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_lower(c.text), c.lower);
    EXPECT_EQ(to_upper(c.text), c.upper);
  }
}

// Each round adds two characters to the input, four to the upper-case result and three to the
// lower-case one. After 200 rounds, 400 characters have become 800 and 600, so an output buffer
// sized from the input alone would be too small.
TEST(UnicodeCaseTest, HandlesResultsMuchLongerThanTheInput) {
  std::string text;
  std::string upper;
  std::string lower;
  for (int i = 0; i < 200; ++i) {
    text += "ΐİ";
    upper += "\u0399\u0308\u0301İ";
    lower += "ΐi\u0307";
  }
  EXPECT_EQ(to_upper(text), upper);
  EXPECT_EQ(to_lower(text), lower);
}

TEST(UnicodePropertiesTest, ReportsIcuCharacterProperties) {
  struct Case {
    std::string name;
    char32_t c;
    bool white_space;
    bool grapheme_extend;
    bool default_ignorable;
    bool format;
    bool unassigned;
  };
  // The properties are independent of each other: U+034F is ignorable but no format character,
  // U+FFF0 is both ignorable and unassigned, and U+200C is a grapheme extender as well as a format
  // character. Values above U+10FFFF are no code points, and for them all five functions must
  // answer false, including the one for unassigned.
  const std::vector<Case> cases = {
      {"latin capital A", 0x0041, false, false, false, false, false},
      {"space", 0x0020, true, false, false, false, false},
      {"tab is a control, not a format character", 0x0009, true, false, false, false, false},
      {"next line", 0x0085, true, false, false, false, false},
      {"no-break space", 0x00A0, true, false, false, false, false},
      {"ideographic space", 0x3000, true, false, false, false, false},
      {"line separator", 0x2028, true, false, false, false, false},
      {"zero width space", 0x200B, false, false, true, true, false},
      {"byte order mark", 0xFEFF, false, false, true, true, false},
      {"right-to-left mark", 0x200F, false, false, true, true, false},
      {"arabic letter mark", 0x061C, false, false, true, true, false},
      {"soft hyphen", 0x00AD, false, false, true, true, false},
      {"zero width non-joiner", 0x200C, false, true, true, true, false},
      {"arabic fatha", 0x064E, false, true, false, false, false},
      {"combining acute accent", 0x0301, false, true, false, false, false},
      {"combining grapheme joiner", 0x034F, false, true, true, false, false},
      {"language tag", 0xE0001, false, false, true, true, false},
      {"unassigned in greek block", 0x0378, false, false, false, false, true},
      {"reserved ignorable", 0xFFF0, false, false, true, false, true},
      {"noncharacter", 0x10FFFF, false, false, false, false, true},
      {"arabic letter", 0x0627, false, false, false, false, false},
      {"emoji", 0x1F600, false, false, false, false, false},
      // Surrogates are category Cs, so not unassigned.
      {"surrogate", 0xD800, false, false, false, false, false},
      {"just above U+10FFFF", 0x110000, false, false, false, false, false},
      {"largest char32_t", 0xFFFFFFFF, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_white_space(c.c), c.white_space);
    EXPECT_EQ(is_grapheme_extend(c.c), c.grapheme_extend);
    EXPECT_EQ(is_default_ignorable(c.c), c.default_ignorable);
    EXPECT_EQ(is_format(c.c), c.format);
    EXPECT_EQ(is_unassigned(c.c), c.unassigned);
  }
}

TEST(UnicodeTruncateTest, CutsOnACharacterBoundaryAndAppendsAnEllipsis) {
  // The lengths lie around the limits used below, so that a character or a single extra byte falls
  // just inside or just outside the cut.
  const std::string ascii79(79, 'a');
  const std::string ascii80(80, 'a');
  const std::string ascii120(120, 'x');
  struct Case {
    std::string name;
    std::string text;
    std::size_t max_bytes;
    std::string expected;
  };
  // The limit covers only the text that is kept, and the ellipsis comes on top of it. With 79
  // letters before é, a limit of 80 falls between its two bytes, so the cut moves back to 79; a
  // limit of 81 keeps it. Text that fits within the limit is returned without an ellipsis, even
  // when both are zero.
  const std::vector<Case> cases = {
      {"empty", "", 0, ""},
      {"fits exactly", "abc", 3, "abc"},
      {"one byte over", "abc", 2, "ab…"},
      {"no room at all", "abc", 0, "…"},
      {"81 ascii bytes to 80", ascii80 + "b", 80, ascii80 + "…"},
      {"cut would split a two-byte character", ascii79 + "é and more", 80, ascii79 + "…"},
      {"two-byte character that fits", ascii79 + "é and more", 81, ascii79 + "é…"},
      {"120 bytes at 120", ascii120, 120, ascii120},
      {"121 bytes at 120", ascii120 + "y", 120, ascii120 + "…"},
      {"inside second euro sign", "€€", 4, "€…"},
      {"end of last euro sign but one", "€€", 5, "€…"},
      {"right after first euro sign", "€€", 3, "€…"},
      {"inside first euro sign", "€€", 2, "…"},
      {"inside four-byte character", "😀😀", 7, "😀…"},
      {"arabic", "مرحبا", 5, "مر…"},
      // Ill-formed bytes pass through; the cut never splits a unit of next_code_point.
      {"ill-formed byte kept", cat({"a", kByteFF, "bcd"}), 3, cat({"a", kByteFF, "b…"})},
      {"cut before stray continuation", cat({"ab", kStrayContinuation, "cd"}), 2, "ab…"},
      {"cut after stray continuation", cat({"ab", kStrayContinuation, "cd"}), 3,
       cat({"ab", kStrayContinuation, "…"})},
      {"truncated sequence kept whole or dropped", cat({"ab", kTruncated3, "cd"}), 3, "ab…"},
      {"only continuation bytes", "\x80\x80\x80\x80", 2, "\x80\x80…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string result = truncate_with_ellipsis(c.text, c.max_bytes);
    EXPECT_EQ(result, c.expected);
    // The ellipsis is U+2026, three bytes in UTF-8, so the result may exceed the limit by that
    // much.
    EXPECT_LE(result.size(), c.max_bytes + 3);
  }
}

TEST(UnicodeTruncateTest, EveryLimitGivesAValidPrefixOfTheText) {
  const std::string text = "a é € 😀 مرحبا ΐ";
  // Runs one step past the size, so that the limits just below, at and above the length of the
  // text are all met.
  for (std::size_t max_bytes = 0; max_bytes <= text.size() + 1; ++max_bytes) {
    SCOPED_TRACE(max_bytes);
    const std::string result = truncate_with_ellipsis(text, max_bytes);
    EXPECT_TRUE(is_valid_utf8(result));
    EXPECT_LE(result.size(), max_bytes + 3);
    // Text that fits comes back whole and without an ellipsis, so the checks on the cut below do
    // not apply to it.
    if (max_bytes >= text.size()) {
      EXPECT_EQ(result, text);
      continue;
    }
    // Must stop the test on failure, because the subtraction of the three ellipsis bytes relies on
    // it.
    ASSERT_TRUE(result.ends_with("…"));
    const std::size_t kept = result.size() - 3;
    EXPECT_EQ(result.substr(0, kept), text.substr(0, kept));
    EXPECT_TRUE(is_char_boundary(text, kept));
    // A character has at most four bytes, so moving back to its start gives up at most three bytes
    // of the limit. For example, the emoji starts at offset 9; a limit of 12 falls inside it and
    // keeps 9 bytes, and 9 + 4 is still greater than 12.
    EXPECT_GT(kept + 4, max_bytes);  // no more than one character is dropped
  }
}

}  // namespace
}  // namespace vakro::unicode
