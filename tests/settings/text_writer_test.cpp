/*
 * Checks the text that TextWriter produces, down to the last character. Calls open and close
 * records, lists and maps and put values between them; the writer adds the separators itself, and
 * finish hands over the text or the error. A table of characters goes through append_quoted_text
 * and back through TextReader, which ties the escapes written here to those the reader
 * understands. The last test covers the nesting limit both sides share.
 */
#include "settings/text_writer.h"

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "settings/text_reader.h"
#include "support/named_rows.h"

namespace vakro::settings {
namespace {

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. finish is
// called on an rvalue, which ends the use of the writer.
std::string written(void (*write)(TextWriter&)) {
  TextWriter writer;
  write(writer);
  auto text = std::move(writer).finish();
  EXPECT_TRUE(text.has_value());
  return text ? *text : std::string();
}

TEST(TextWriter, WritesEachValueFormCompactly) {
  EXPECT_EQ(written([](TextWriter& w) {
              w.begin_record();
              w.end_record();
            }),
            "()");
  // A nested record stands in place, without a type name.
  EXPECT_EQ(written([](TextWriter& w) {
              w.begin_list();
              w.begin_record();
              w.end_record();
              w.begin_record();
              w.field("on");
              w.boolean(true);
              w.field("kinds");
              w.begin_list();
              w.variant("Deb");
              w.variant("Rpm");
              w.end_list();
              w.end_record();
              w.end_list();
            }),
            "[(),(on:true,kinds:[Deb,Rpm])]");
  // Covers an optional with and without a value, and the largest unsigned and smallest signed
  // 64-bit integers, whose digits must come out in full.
  EXPECT_EQ(written([](TextWriter& w) {
              w.begin_record();
              w.field("a");
              write_optional_i64(w, -5);
              w.field("b");
              write_optional_i64(w, std::nullopt);
              w.field("c");
              w.unsigned_integer(std::numeric_limits<std::uint64_t>::max());
              w.field("d");
              w.signed_integer(std::numeric_limits<std::int64_t>::min());
              w.field("e");
              w.unsigned_integer(0);
              w.field("f");
              w.text("");
              w.field("g");
              w.begin_map();
              w.end_map();
              w.end_record();
            }),
            "(a:Some(-5),b:None,c:18446744073709551615,d:-9223372036854775808,e:0,f:\"\",g:{})");
}

// The order comes from the sorted containers and compares bytes, not letters: "Zulu" precedes "al"
// because Z is 5A and a is 61, and "al" precedes "alpha" as its prefix. The same contents
// therefore give the same text whatever order they were inserted in.
TEST(TextWriter, WritesSetsAndMapsInByteOrder) {
  const std::set<std::string> set{"beta", "alpha", "Zulu", "al"};
  const std::map<std::string, std::string> map{{"b", "2"}, {"B", "1"}, {"a", "3"}};
  TextWriter writer;
  writer.begin_list();
  write_texts(writer, set);
  writer.begin_map();
  // Inside a map the texts alternate between key and value, and the writer places a colon or a
  // comma accordingly. Leaving out one of the two calls would shift the pairs that follow.
  for (const auto& [key, value] : map) {
    writer.text(key);
    writer.text(value);
  }
  writer.end_map();
  writer.end_list();
  EXPECT_EQ(std::move(writer).finish(), R"([["Zulu","al","alpha","beta"],{"B":"1","a":"3","b":"2"}])");
}

struct EscapeCase {
  const char* name;
  std::string_view text;
  // Includes the surrounding quotes.
  std::string_view quoted;
};

using rows::PrintTo;

class TextEscapes : public testing::TestWithParam<EscapeCase> {};

// The written form is checked before reading back, since a writer and reader that shared a mistake
// would still agree with each other. The comparison keeps embedded NULs because the view carries
// its length.
TEST_P(TextEscapes, AreWrittenAndReadBack) {
  std::string out;
  append_quoted_text(out, GetParam().text);
  EXPECT_EQ(out, GetParam().quoted);

  TextReader reader(out);
  EXPECT_EQ(reader.read_text(), std::string(GetParam().text));
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(Characters, TextEscapes,
                         testing::Values(EscapeCase{"Nul", "a\0b"sv, R"("a\0b")"},
                                         EscapeCase{"Quotes", R"(say "it's")", R"("say \"it\'s\"")"},
                                         EscapeCase{"Backslash", R"(C:\dir)", R"("C:\\dir")"},
                                         EscapeCase{"TabLineFeedReturn", "\t\n\r", R"("\t\n\r")"},
                                         EscapeCase{"OtherControls", "\x01\x1f\x7f\xc2\x85",
                                                    R"("\u{1}\u{1f}\u{7f}\u{85}")"},
                                         EscapeCase{"PrintableAscii", " ~/{}", R"(" ~/{}")"},
                                         EscapeCase{"ArabicLettersRaw", "مستودع Vakro", "\"مستودع Vakro\""},
                                         EscapeCase{"ArabicVowelSign", "بَ", R"("ب\u{64e}")"},
                                         EscapeCase{"RightToLeftMark", "\u200f", R"("\u{200f}")"},
                                         EscapeCase{"NoBreakSpace", "\u00a0", R"("\u{a0}")"},
                                         EscapeCase{"ByteOrderMark", "\ufeff", R"("\u{feff}")"},
                                         EscapeCase{"PrivateUse", "\ue000", R"("\u{e000}")"},
                                         EscapeCase{"Unassigned", "\u0378", R"("\u{378}")"},
                                         EscapeCase{"HighPlanes", "\U0003fffe", R"("\u{3fffe}")"},
                                         EscapeCase{"LettersAndSymbolsRaw", "é€😀", "\"é€😀\""}),
                         vakro::rows::row_name<EscapeCase>);

// FF cannot occur in UTF-8, so it is written as U+FFFD, the bytes EF BF BD. The original byte is
// lost, but the result is text the reader accepts, whereas it refuses a raw FF.
TEST(TextWriter, WritesIllFormedUtf8AsReplacementCharacters) {
  std::string out;
  append_quoted_text(out, "a\xff");
  EXPECT_EQ(out, "\"a\xEF\xBF\xBD\"");
}

TEST(TextWriter, RefusesToNestDeeperThanTheLimit) {
  // The calls stay balanced and carry on past the limit; the error comes out of finish alone. A
  // list at the top counts as a level, so 128 lists pass and 129 fail.
  auto nested = [](std::size_t depth) {
    TextWriter writer;
    for (std::size_t i = 0; i < depth; ++i) writer.begin_list();
    for (std::size_t i = 0; i < depth; ++i) writer.end_list();
    return std::move(writer).finish();
  };
  ASSERT_TRUE(nested(kMaxNesting).has_value());
  const auto too_deep = nested(kMaxNesting + 1);
  ASSERT_FALSE(too_deep.has_value());
  // The reader uses the same limit and message, so text the writer accepts is not too deep to be
  // read back.
  EXPECT_EQ(too_deep.error().message, "nesting limit of 128 exceeded");
}

}  // namespace
}  // namespace vakro::settings
