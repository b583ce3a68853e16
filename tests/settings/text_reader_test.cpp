/*
 * Exercises the reader of the settings text through a small record. read_probe runs the whole
 * path: read_record dispatches each field name to a callback that fills a Probe, then finish makes
 * sure nothing follows. Tests of accepted input compare the resulting Probe, while the malformed
 * rows compare the complete error text with its line and column. The final tests cover the limits
 * of signed integers and of nesting.
 */
#include "settings/text_reader.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_decode.h"
#include "support/named_rows.h"

namespace vakro::settings {
namespace {

using namespace std::string_literals;

// A record with one field of each kind the readers offer.
struct Probe {
  std::string a;
  std::uint16_t n = 0;
  std::vector<std::string> list = {};
  std::optional<std::int64_t> opt = {};
  bool operator==(const Probe&) const = default;
};

// Returns the first error from either step. The field callbacks hold references to reader and out,
// so both must be declared before the table and live as long as it.
Result<Probe> read_probe(std::string_view text) {
  TextReader reader(text);
  Probe out;
  // The array size must match the number of rows. None of these fields has to be present: one that
  // is left out keeps its default from Probe.
  const std::array<FieldReader, 4> fields{{
      {"a", false, [&] { return json::assign(out.a, reader.read_text()); }},
      {"n", false, [&] { return json::assign(out.n, reader.read_unsigned(65535, "u16")); }},
      {"list", false, [&] { return json::assign(out.list, read_text_list(reader)); }},
      {"opt", false, [&] { return json::assign(out.opt, read_optional_i64(reader)); }},
  }};
  if (auto read = reader.read_record("Probe", fields); !read) return std::unexpected(read.error());
  // Reading the record stops at its closing parenthesis, so without this call a text such as
  // (a:"x") x would be accepted.
  if (auto rest = reader.finish(); !rest) return std::unexpected(rest.error());
  return out;
}

TEST(TextReader, ReadsTheCompactForm) {
  const Probe expected{"x", 7, {"p", "q", "p"}, -5};
  EXPECT_EQ(read_probe(R"((a:"x",n:7,list:["p","q","p"],opt:Some(-5)))"), expected);
  // An explicit None equals leaving the field out.
  EXPECT_EQ(read_probe("(opt:None)"), Probe{});
}

TEST(TextReader, AcceptsTypeNameTrailingCommasCommentsAndWhiteSpace) {
  constexpr std::string_view kLoose = R"(
    // a line comment
    Probe (
      opt: Some( -5 ), /* a block /* nested */ comment */
      list: [ "p", "q", ],
      n: 7,
      a: "x",
    ) // done
  )";
  EXPECT_EQ(read_probe(kLoose), (Probe{"x", 7, {"p", "q"}, -5}));
}

// The known fields a and n stand among and after the unknown ones, so they read correctly only if
// each skip ends exactly at the end of its value.
TEST(TextReader, SkipsUnknownFieldsWithAnyWellFormedValue) {
  constexpr std::string_view kUnknownFields =
      R"((zzz:[1, -2.5e3, {"k": (x: 1, y: [None, Some(Foo(1, "two"))])}], a:"x", other: Named(f: "t"),)"
      R"( tuple: (1, "2"), flag: true, name: Variant, unit: (), a_map: {}, n: 3))";
  EXPECT_EQ(read_probe(kUnknownFields), (Probe{.a = "x", .n = 3}));
}

TEST(TextReader, ReadsEveryEscapeForm) {
  EXPECT_EQ(read_probe(R"((a:"\x41\xC3\xA9\xF0\x9F\x98\x80\u{1F600}\u{64E}\u{0}\'\"\\\t\n\r\0"))"),
            Probe{.a = "A\u00e9\U0001F600\U0001F600\u064e\0'\"\\\t\n\r\0"s});
  // Raw characters stand for themselves, a line break included.
  EXPECT_EQ(read_probe("(a:\"\u064e\u200f\nok\")"), Probe{.a = "\u064e\u200f\nok"});
}

struct MalformedTextRow {
  const char* name;
  std::string_view text;
  std::string_view error;
};

using rows::PrintTo;

class MalformedText : public testing::TestWithParam<MalformedTextRow> {};

// Compares the whole message. Lines count from 1, and columns count the characters consumed so
// far, including the offending one when the message names it. In (n:-1) the minus is the fourth
// character, hence column 4.
TEST_P(MalformedText, FailsWithAPositionedError) {
  const auto probe = read_probe(GetParam().text);
  ASSERT_FALSE(probe.has_value());
  EXPECT_EQ(probe.error().to_string(), GetParam().error);
}

constexpr MalformedTextRow kEmptyText{"EmptyText", "",
                                      "unexpected end of text, expected `(` at line 1 column 0"};
constexpr MalformedTextRow kOtherTypeName{"OtherTypeName", R"(Other(a:"x"))",
                                          "expected a record `Probe`, found `Other` at line 1 column 5"};
constexpr MalformedTextRow kMissingFieldComma{"MissingComma", R"((a:"x" n:1))",
                                              "expected `,` or `)`, found `n` at line 1 column 8"};
constexpr MalformedTextRow kDuplicateField{"DuplicateField", "(n:1,n:1)",
                                           "duplicate field `n` in `Probe` at line 1 column 6"};
// The digits are consumed in full before the range check, so the column is that of the end of the
// number: three characters and five digits make 8.
constexpr MalformedTextRow kOutOfRange{"OutOfRange", "(n:70000)",
                                       "integer `70000` out of range for u16 at line 1 column 8"};
constexpr MalformedTextRow kNegativeUnsigned{"NegativeUnsigned", "(n:-1)",
                                             "expected an integer (u16), found `-` at line 1 column 4"};
// One more than the largest signed 64-bit value.
constexpr MalformedTextRow kI64Overflow{
    "I64Overflow", "(opt:Some(9223372036854775808))",
    "integer `9223372036854775808` out of range for i64 at line 1 column 29"};
constexpr MalformedTextRow kNotAnOptional{"NotAnOptional", "(opt:Maybe(1))",
                                          "expected `None` or `Some`, found `Maybe` at line 1 column 10"};
constexpr MalformedTextRow kUnknownEscape{"UnknownEscape", R"((a:"\q"))",
                                          "invalid escape: `\\` followed by `q` at line 1 column 6"};
constexpr MalformedTextRow kUnterminatedText{"UnterminatedText", R"((a:"x)",
                                             "unterminated text at line 1 column 5"};
// Values from d800 to dfff are halves of UTF-16 pairs and not characters in their own right. The
// check comes after the closing brace, at column 12.
constexpr MalformedTextRow kSurrogateEscape{"SurrogateEscape", R"((a:"\u{d800}"))",
                                            "`\\u{d800}` is not a Unicode scalar value at line 1 column 12"};
// Six digits are enough for the highest code point, 10FFFF, so the seventh is refused before any
// value is formed.
constexpr MalformedTextRow kSevenHexDigits{
    "SevenHexDigits", R"((a:"\u{1234567}"))",
    "expected `}` after at most six hexadecimal digits, found `7` at line 1 column 14"};
// A byte of the form 10xxxxxx can only continue a character, not begin one.
constexpr MalformedTextRow kLoneContinuationByte{
    "LoneContinuationByte", R"((a:"\x80"))", "`\\x80` does not spell a UTF-8 character at line 1 column 8"};
// C3 announces a two-byte character, but the closing quote comes where the second byte should be.
constexpr MalformedTextRow kTruncatedByteEscapes{
    "TruncatedByteEscapes", R"((a:"\xC3"))", "`\\xC3` does not spell a UTF-8 character at line 1 column 8"};
// An ill-formed byte standing raw in the text gets a different message from one spelled as an
// escape.
constexpr MalformedTextRow kRawInvalidUtf8{"RawInvalidUtf8", "(a:\"\xff\")",
                                           "invalid UTF-8 in text at line 1 column 5"};
// Only the inner comment is closed. The error points just past the opening of the outer one,
// column 10, and not to the end of the text.
constexpr MalformedTextRow kUnclosedBlockComment{"UnclosedBlockComment", R"((a:"x") /* a /* b */)",
                                                 "unterminated block comment at line 1 column 10"};
constexpr MalformedTextRow kTrailingCharacters{"TrailingCharacters", R"((a:"x") x)",
                                               "trailing characters at line 1 column 9"};
constexpr MalformedTextRow kUnclosedSkippedList{"UnclosedSkippedList", "(zzz:[1,2)",
                                                "expected `,` or `]`, found `)` at line 1 column 10"};
// Even a number that will be discarded needs a digit after its point.
constexpr MalformedTextRow kIllFormedSkippedNumber{"IllFormedSkippedNumber", "(zzz:1.)",
                                                   "expected a digit, found `)` at line 1 column 8"};
constexpr MalformedTextRow kNoValue{"NoValue", "(zzz:])", "expected a value, found `]` at line 1 column 6"};
// Column counting restarts after each line break: the value is on the third line and ends after
// ten characters.
constexpr MalformedTextRow kOnSecondLine{"OnSecondLine", "(\n  a: \"x\",\n  n: 70000,\n)",
                                         "integer `70000` out of range for u16 at line 3 column 10"};

// A row runs only if it is listed here, so add each new constant to this list as well.
INSTANTIATE_TEST_SUITE_P(Inputs, MalformedText,
                         testing::Values(kEmptyText, kOtherTypeName, kMissingFieldComma, kDuplicateField,
                                         kOutOfRange, kNegativeUnsigned, kI64Overflow, kNotAnOptional,
                                         kUnknownEscape, kUnterminatedText, kSurrogateEscape, kSevenHexDigits,
                                         kLoneContinuationByte, kTruncatedByteEscapes, kRawInvalidUtf8,
                                         kUnclosedBlockComment, kTrailingCharacters, kUnclosedSkippedList,
                                         kIllFormedSkippedNumber, kNoValue, kOnSecondLine),
                         vakro::rows::row_name<MalformedTextRow>);

// The lowest value has a magnitude one greater than the highest, so it cannot be read as a
// positive i64 and then negated. The same digits without the minus are refused by the I64Overflow
// row.
TEST(TextReader, ReadsTheExtremesOfSignedIntegers) {
  EXPECT_EQ(read_probe("(opt:Some(-9223372036854775808))")->opt, INT64_MIN);
  EXPECT_EQ(read_probe("(opt:Some(9223372036854775807))")->opt, INT64_MAX);
}

// The record counts as one level, so an unknown field may hold one level fewer.
std::string nested_lists(std::size_t depth) {
  // A depth of 2 gives (zzz:[[]]), which is three levels with the record.
  return "(zzz:" + std::string(depth, '[') + std::string(depth, ']') + ")";
}

// The limit is 128 levels: the record with 127 lists just fits, and one more list fails.
TEST(TextReader, BoundsNesting) {
  EXPECT_TRUE(read_probe(nested_lists(kMaxNesting - 1)).has_value());
  const auto too_deep = read_probe(nested_lists(kMaxNesting));
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error().message, "nesting limit of 128 exceeded");
  // Far deeper input ends with the same error, not with the stack.
  EXPECT_FALSE(read_probe("(zzz:" + std::string(1'000'000, '(')).has_value());
}

}  // namespace
}  // namespace vakro::settings
