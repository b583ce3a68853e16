/*
 * Drives the JSON writer through its chained calls and compares the text it builds, byte for byte,
 * with the expected output. One sample document goes through both styles, so the two expected
 * texts differ only in layout. The last test feeds the writer's output to the parser, which shows
 * that escaping and number formatting survive a round trip.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/json_writer.h"

namespace vakro::json {
namespace {

TEST(JsonWriter, EscapesOnlyWhatMustBeEscaped) {
  std::string out;
  append_quoted(out, "q\" b\\ s/ \b\f\n\r\t \x01\x1f \x7f \xC3\xA9 \xE2\x80\x8F");
  EXPECT_EQ(out, "\"q\\\" b\\\\ s/ \\b\\f\\n\\r\\t \\u0001\\u001f \x7f \xC3\xA9 \xE2\x80\x8F\"");
}

void write_sample(Writer& w) {
  w.begin_object();
  w.key("apps").begin_object().end_object();
  w.key("list")
      .begin_array()
      .integer(-3)
      .unsigned_integer(std::numeric_limits<std::uint64_t>::max())
      .boolean(true)
      .null();
  w.begin_array().end_array();
  w.begin_object().key("k").optional_string("v").key("none").optional_string(std::nullopt).end_object();
  w.end_array();
  // Raw text is inserted as it stands, so it stays on one line even in the pretty style.
  w.key("raw").raw("{\"x\":1}");
  w.end_object();
}

TEST(JsonWriter, CompactHasNoSpaces) {
  Writer w(Style::Compact);
  write_sample(w);
  EXPECT_EQ(
      w.text(),
      R"({"apps":{},"list":[-3,18446744073709551615,true,null,[],{"k":"v","none":null}],"raw":{"x":1}})");
}

TEST(JsonWriter, PrettyIndentsByTwoSpaces) {
  Writer w(Style::Pretty);
  write_sample(w);
  EXPECT_EQ(w.text(),
            "{\n"
            "  \"apps\": {},\n"
            "  \"list\": [\n"
            "    -3,\n"
            "    18446744073709551615,\n"
            "    true,\n"
            "    null,\n"
            "    [],\n"
            "    {\n"
            "      \"k\": \"v\",\n"
            "      \"none\": null\n"
            "    }\n"
            "  ],\n"
            "  \"raw\": {\"x\":1}\n"
            "}");
}

TEST(JsonWriter, OutputReadsBackTheSame) {
  // The nul is added as a counted string because a plain literal would end at it.
  const std::string text = "tab\t quote\" nul" + std::string(1, '\0') + " \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A";
  for (Style style : {Style::Compact, Style::Pretty}) {
    Writer w(style);
    w.begin_array().string(text).integer(std::numeric_limits<std::int64_t>::min()).end_array();
    const auto value = parse(w.text());
    ASSERT_TRUE(value.has_value()) << w.text();
    EXPECT_EQ(value->as_array()[0].as_string(), text);
    EXPECT_EQ(value->as_array()[1].as_number().text, "-9223372036854775808");
  }
}

}  // namespace
}  // namespace vakro::json
