/*
 * Checks the JSON parser itself: which documents it refuses and where, how deep nesting may go,
 * and what the resulting tree records. Numbers keep their written text, members keep their order,
 * and values keep the offsets where they begin and end. A filter in the parse options can leave
 * top-level members unbuilt; these are still checked for syntax and appear as nulls with their
 * offsets.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/json.h"

namespace vakro::json {
namespace {

struct BadDocument {
  std::string_view name;
  // Owned, because two rows are built from temporary strings with a given length, which keeps
  // their NUL byte.
  std::string text;
  std::string_view error;  // message with its position
};

// Each malformed document and where reading stops.
const BadDocument kBadDocuments[] = {
    {"empty", "", "EOF while parsing a value at line 1 column 0"},
    {"white space only", " \n ", "EOF while parsing a value at line 2 column 1"},
    {"byte order mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
    {"trailing value", "{} x", "trailing characters at line 1 column 4"},
    {"second document", "1 2", "trailing characters at line 1 column 3"},
    {"trailing NUL", std::string("{}\0", 3), "trailing characters at line 1 column 3"},
    {"NUL inside array", std::string("[1\0]", 4), "expected `,` or `]` at line 1 column 3"},
    {"missing colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
    {"missing comma in array", "[1 2]", "expected `,` or `]` at line 1 column 4"},
    {"missing comma in object", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
    {"key not a string", "{1:2}", "key must be a string at line 1 column 2"},
    {"trailing comma in array", "[1,\n]", "trailing comma at line 2 column 1"},
    {"trailing comma in object", "{\"a\":1, }", "trailing comma at line 1 column 9"},
    {"open array", "[", "EOF while parsing a list at line 1 column 1"},
    {"open object", "{", "EOF while parsing an object at line 1 column 1"},
    {"open string", "\"abc", "EOF while parsing a string at line 1 column 4"},
    {"control character in string", "\"a\x01\"",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    {"bad escape", "\"\\x\"", "invalid escape at line 1 column 2"},
    {"lone high surrogate", "\"\\uD800\"", "lone leading surrogate in hex escape at line 1 column 2"},
    {"lone low surrogate", "\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 8"},
    {"ill-formed UTF-8", "\"\xC3\x28\"", "invalid unicode code point at line 1 column 2"},
    {"surrogate encoded in UTF-8", "\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
    {"number too large", "[1e400]", "number out of range at line 1 column 2"},
    {"fraction without digits", "1.", "invalid number at line 1 column 2"},
    {"single quotes", "['a']", "expected value at line 1 column 2"},
    {"comment", "{} // note", "trailing characters at line 1 column 4"},
    {"NaN", "NaN", "expected value at line 1 column 1"},
};

TEST(JsonReader, RefusesMalformedDocumentsWithPosition) {
  // For an unexpected character the column includes that character: in "[1 2]" the 2 is column 4.
  // At the end of the text it is the number of characters on the last line, so "[" gives 1.
  for (const BadDocument& bad : kBadDocuments) {
    const auto result = parse(bad.text);
    ASSERT_FALSE(result.has_value()) << bad.name;
    EXPECT_EQ(result.error().to_string(), bad.error) << bad.name;
  }
}

// For a depth of at least 1 this is a valid document with exactly that many levels.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonReader, NestingLimit) {
  // 127 levels are allowed by default. The 128th opening bracket is refused, and the reported
  // column is that bracket.
  EXPECT_TRUE(parse(nested_arrays(127)).has_value());
  const auto too_deep = parse(nested_arrays(128));
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error().to_string(), "recursion limit exceeded at line 1 column 128");

  EXPECT_TRUE(parse(nested_arrays(5), {.max_depth = 5}).has_value());
  // Objects count like arrays: the outer object, two arrays and the inner object make four levels,
  // one more than allowed.
  EXPECT_FALSE(parse("{\"a\":[[{}]]}", {.max_depth = 3}).has_value());
}

TEST(JsonReader, HugeNestingEndsInAnError) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  EXPECT_EQ(parse(deep).error().message, "recursion limit exceeded");
  std::string objects;
  // These objects are never closed, so the message also shows that the limit is met before the end
  // of the text.
  for (int i = 0; i < 100'000; ++i) objects += "{\"a\":";
  EXPECT_EQ(parse(objects).error().message, "recursion limit exceeded");
  // A caller's limit is capped, so the tree never gets deep enough to hurt.
  const auto capped = parse(deep, {.max_depth = 1'000'000});
  ASSERT_FALSE(capped.has_value());
  // As many brackets as the ceiling are accepted, and the offset stands just after the next one,
  // which is refused.
  EXPECT_EQ(capped.error().offset, kMaxDepthCeiling + 1);
}

// Decides by key whether a top-level member is built; the parser calls it through the options
// below.
bool only_keep(std::string_view key) {
  return key == "keep";
}
const ParseOptions kOnlyKeep{.build_top_level_member = only_keep};

TEST(JsonReader, TopLevelMembersNotBuiltStayAsNulls) {
  const std::string text = R"({"skip":{"a":[1,"x"]},"keep":{"skip":[2]},"skip" : 3 })";
  const auto value = parse(text, kOnlyKeep);
  ASSERT_TRUE(value.has_value());
  const auto& members = value->as_object();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].key, "skip");
  EXPECT_TRUE(members[0].value.is_null());
  // The null still covers its source text, so a caller can cut the skipped value out by its
  // offsets.
  EXPECT_EQ(text.substr(members[0].value.begin(), members[0].value.end() - members[0].value.begin()),
            R"({"a":[1,"x"]})");
  // Only the top level is filtered: the kept member's own "skip" is built.
  EXPECT_EQ(members[1].key, "keep");
  const auto& inner = members[1].value.as_object();
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0].value.as_array().size(), 1u);
  EXPECT_EQ(members[2].key, "skip");
  EXPECT_TRUE(members[2].value.is_null());
  // The offsets leave out the spaces on both sides of the 3, and key_end is the place of the
  // colon, not the end of the quoted key.
  EXPECT_EQ(text.substr(members[2].value.begin(), members[2].value.end() - members[2].value.begin()), "3");
  EXPECT_EQ(text.substr(members[2].key_end, 1), ":");

  // A top-level array has no members to filter.
  const auto array = parse(R"([{"skip":[1]}])", kOnlyKeep);
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(array->as_array()[0].as_object()[0].value.as_array().size(), 1u);
}

TEST(JsonReader, NestingInsideMembersNotBuiltIsNotLimited) {
  // 10,000 levels are far beyond the limit of 127, yet they pass because the depth limit does not
  // apply to a member that is not built.
  const std::string deep = R"({"skip":)" + nested_arrays(10'000) + R"(,"keep":1})";
  const auto value = parse(deep, kOnlyKeep);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->as_object()[1].value.as_number().text, "1");

  // In a built member the top-level object is the first level.
  EXPECT_TRUE(parse(R"({"keep":)" + nested_arrays(126) + "}", kOnlyKeep).has_value());
  // The object takes one level, so 126 arrays just reach the limit of 127 and one more exceeds it.
  const auto too_deep = parse(R"({"keep":)" + nested_arrays(127) + "}", kOnlyKeep);
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error().message, "recursion limit exceeded");
}

TEST(JsonReader, MembersNotBuiltAreStillSyntaxChecked) {
  const std::string_view kBrokenInsideSkipped[] = {
      R"({"skip":[1 2]})",        R"({"skip":{"a" 1}})", R"({"skip":[1,]})", R"({"skip":"\uDC00"})",
      R"({"skip":{"\uDC00":1}})", R"({"skip":[)",        R"({"skip":1} x)",
  };
  // Each text is parsed with and without the filter. Equal error strings show that skipping
  // changes neither the message nor the position.
  for (std::string_view text : kBrokenInsideSkipped) {
    const auto built = parse(text);
    const auto skipped = parse(text, kOnlyKeep);
    ASSERT_FALSE(built.has_value()) << text;
    ASSERT_FALSE(skipped.has_value()) << text;
    EXPECT_EQ(skipped.error().to_string(), built.error().to_string()) << text;
  }
}

TEST(JsonReader, KeepsMembersInOrderWithRepeats) {
  // The parser neither merges nor refuses repeated keys; that choice is left to the code that
  // decodes the members.
  const auto value = parse(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(value.has_value());
  const auto& members = value->as_object();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].key, "b");
  EXPECT_EQ(members[1].key, "a");
  EXPECT_EQ(members[2].key, "b");
  EXPECT_EQ(members[2].value.as_number().text, "3");
}

TEST(JsonReader, NumbersKeepTheirText) {
  struct Case {
    std::string_view text;
    bool integer;
  };
  // integer tells how a number is written, not its size or whether it is whole:
  // 18446744073709551616 is beyond 64 bits and still counts, while 1.0 does not.
  const Case cases[] = {{"0", true},    {"-12", true},  {"18446744073709551616", true},
                        {"1.0", false}, {"1e2", false}, {"-0.5E-3", false}};
  for (const Case& c : cases) {
    const auto value = parse(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(value->as_number().text, c.text);
    EXPECT_EQ(value->as_number().integer, c.integer) << c.text;
  }
}

TEST(JsonReader, DecodesStrings) {
  // The raw literal leaves the escapes for the parser. The surrogate pair in the second item joins
  // into one code point of four UTF-8 bytes, and the NUL in the third stays inside the string
  // without ending it.
  const auto value = parse(R"(["\u00e9\/\"", "\ud83d\ude00", "a\u0000b", "\u062a"])");
  ASSERT_TRUE(value.has_value());
  const auto& items = value->as_array();
  EXPECT_EQ(items[0].as_string(), "\xC3\xA9/\"");
  EXPECT_EQ(items[1].as_string(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(items[2].as_string(), std::string("a\0b", 3));
  EXPECT_EQ(items[3].as_string(), "\xD8\xAA");
}

TEST(JsonReader, RecordsValueOffsets) {
  const std::string text = "{\n  \"key\" : [ true , \"s\" ],\n  \"n\": null }";
  const auto value = parse(text);
  ASSERT_TRUE(value.has_value());
  // begin is the offset of the first character and end is one past the last, so their difference
  // is the length passed to substr.
  EXPECT_EQ(value->begin(), 0u);
  EXPECT_EQ(value->end(), text.size());
  const Member& list = value->as_object()[0];
  EXPECT_EQ(text.substr(list.key_end, 1), ":");
  const Value& array = list.value;
  EXPECT_EQ(text.substr(array.begin(), array.end() - array.begin()), "[ true , \"s\" ]");
  const Value& s = array.as_array()[1];
  EXPECT_EQ(text.substr(s.begin(), s.end() - s.begin()), "\"s\"");
  const Value& n = value->as_object()[1].value;
  EXPECT_EQ(text.substr(n.begin(), n.end() - n.begin()), "null");
}

TEST(JsonReader, LocatesOffsets) {
  const std::string_view text = "ab\ncd\n\nef";
  struct Case {
    std::size_t offset, line, column;
  };
  const Case cases[] = {{0, 1, 0}, {2, 1, 2}, {3, 2, 0}, {5, 2, 2}, {6, 3, 0}, {9, 4, 2}, {99, 4, 2}};
  for (const Case& c : cases) {
    const Error e = locate(Error{"m", c.offset}, text);
    EXPECT_EQ(e.line, c.line) << c.offset;
    EXPECT_EQ(e.column, c.column) << c.offset;
  }
  // An error that was never located prints its message without a position.
  EXPECT_EQ(Error{"plain"}.to_string(), "plain");
}

}  // namespace
}  // namespace vakro::json
