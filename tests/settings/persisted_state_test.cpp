/*
 * Checks the text form of the saved state: a braced list of keys and texts, one entry a line. The
 * tests write entries and read them back, load a file laid out by another writer, and expect
 * broken ones to be refused. Values are decoded on reading, yet an entry that is not replaced goes
 * back out with its original escapes. The settings are stored as one text among the others.
 */
#include "settings/persisted_state.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "support/named_rows.h"

namespace vakro::settings {
namespace {

TEST(PersistedState, LaysEntriesOutOneALine) {
  PersistedState state;
  EXPECT_EQ(state.format(), "{}");

  state.set_text("settings", R"((language:"a\"b"))");
  // Quotes and backslashes are escaped once more on writing, so the value's own \" comes out as
  // \\\".
  EXPECT_EQ(state.format(), "{\r\n    \"settings\": \"(language:\\\"a\\\\\\\"b\\\")\",\r\n}");

  state.set_text("window", "geometry");
  // Setting a key again replaces its value and adds no second entry.
  state.set_text("settings", "()");
  EXPECT_EQ(state.format(), "{\r\n    \"settings\": \"()\",\r\n    \"window\": \"geometry\",\r\n}");
}

TEST(PersistedState, ReadsBackWhatItWrites) {
  PersistedState state;
  state.set_text("settings", "(view:Table,language:\"ar\")\n\u064e");
  state.set_text("", "");
  auto read = PersistedState::parse(state.format());
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  EXPECT_EQ(read->format(), state.format());
  EXPECT_EQ(read->text("settings"), "(view:Table,language:\"ar\")\n\u064e");
  EXPECT_EQ(read->text(""), "");
  EXPECT_EQ(read->text("absent"), std::nullopt);
}

// Written by some other writer: its own spacing, a comment, escapes our
// writer would not choose, a repeated key.
constexpr std::string_view kForeignFile =
    "{ /* the host's */ \"egui\" : \"\\x41\\u{42}\u00e9\\u{200F}\" ,\n"
    "\t\"settings\": \"()\", \"window\":\"old\", \"window\": \"w\\'x\",}  \r\n";

TEST(PersistedState, ReplacingTheSettingsKeepsTheOtherEntriesBytes) {
  auto state = PersistedState::parse(kForeignFile);
  ASSERT_TRUE(state.has_value()) << state.error().to_string();
  // The repeated window key counts once, and its last value wins.
  EXPECT_EQ(state->size(), 3u);
  EXPECT_EQ(state->text("egui"), "AB\u00e9\u200f");
  EXPECT_EQ(state->text("window"), "w'x");

  save_settings_value(*state, default_settings());
  const std::string written = state->format();
  // Spacing is laid out anew, but what stands between the quotes keeps its bytes.
  EXPECT_NE(written.find("    \"egui\": \"\\x41\\u{42}\u00e9\\u{200F}\",\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("    \"window\": \"w\\'x\",\r\n"), std::string::npos) << written;
  auto reread = PersistedState::parse(written);
  ASSERT_TRUE(reread.has_value());
  EXPECT_EQ(deserialize_settings(*reread->text("settings")), default_settings());
}

struct Malformed {
  const char* name;
  std::string_view text;
  std::string_view error;
};

using rows::PrintTo;

class MalformedStateFile : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedStateFile, IsRefused) {
  const auto state = PersistedState::parse(GetParam().text);
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error().to_string(), GetParam().error);
}

// Column 0 means that no character has been read.
constexpr Malformed kEmptyFile{"EmptyFile", "", "unexpected end of text, expected `{` at line 1 column 0"};
constexpr Malformed kTextAfterTheBrace{"TextAfterTheBrace", "{}\r\nx",
                                       "trailing characters at line 2 column 1"};
// The bracket is the 14th character of the line: columns count from 1.
constexpr Malformed kValueNotAText{"ValueNotAText", "{\"settings\": ()}",
                                   "expected a text, found `(` at line 1 column 14"};
constexpr Malformed kMissingComma{"MissingComma", "{\"a\": \"1\"\n \"b\": \"2\"}",
                                  "expected `,` or `}`, found `\"` at line 2 column 2"};
// A final comma is allowed before the closing brace, so only the end of the text is wrong here;
// column 10 is the comma, the last character read.
constexpr Malformed kUnclosed{"Unclosed", "{\"a\": \"1\",",
                              "unexpected end of text, expected a text at line 1 column 10"};

INSTANTIATE_TEST_SUITE_P(Files, MalformedStateFile,
                         testing::Values(kEmptyFile, kTextAfterTheBrace, kValueNotAText, kMissingComma,
                                         kUnclosed),
                         vakro::rows::row_name<Malformed>);

}  // namespace
}  // namespace vakro::settings
