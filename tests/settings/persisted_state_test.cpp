#include "settings/persisted_state.h"

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/system_fakes.h"
#include "settings/settings.h"
#include "settings/state_file.h"
#include "support/named_rows.h"

namespace vakro::settings {
namespace {

namespace fs = std::filesystem;

TEST(PersistedState, LaysEntriesOutOneALine) {
  PersistedState state;
  EXPECT_EQ(state.format(), "{}");

  state.set_text("settings", R"((language:"a\"b"))");
  EXPECT_EQ(state.format(), "{\r\n    \"settings\": \"(language:\\\"a\\\\\\\"b\\\")\",\r\n}");

  state.set_text("window", "geometry");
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
  EXPECT_EQ(state->size(), 3u);
  EXPECT_EQ(state->text("egui"), "AB\u00e9\u200f");
  EXPECT_EQ(state->text("window"), "w'x");

  save_settings_value(*state, default_settings());
  const std::string written = state->format();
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

constexpr Malformed kEmptyFile{"EmptyFile", "", "unexpected end of text, expected `{` at line 1 column 0"};
constexpr Malformed kTextAfterTheBrace{"TextAfterTheBrace", "{}\r\nx",
                                       "trailing characters at line 2 column 1"};
constexpr Malformed kValueNotAText{"ValueNotAText", "{\"settings\": ()}",
                                   "expected a text, found `(` at line 1 column 14"};
constexpr Malformed kMissingComma{"MissingComma", "{\"a\": \"1\"\n \"b\": \"2\"}",
                                  "expected `,` or `}`, found `\"` at line 2 column 2"};
constexpr Malformed kUnclosed{"Unclosed", "{\"a\": \"1\",",
                              "unexpected end of text, expected a text at line 1 column 10"};

INSTANTIATE_TEST_SUITE_P(Files, MalformedStateFile,
                         testing::Values(kEmptyFile, kTextAfterTheBrace, kValueNotAText, kMissingComma,
                                         kUnclosed),
                         vakro::rows::row_name<Malformed>);

class StateFile : public testing::Test {
 protected:
  fs::path path(std::string_view name) const { return folder_.path() / name; }

 private:
  platform::testing::TemporaryFolder folder_;
};

TEST_F(StateFile, WritesThroughATemporarySiblingIntoNewFolders) {
  const fs::path file = path("a/b/window-state.txt");
  ASSERT_TRUE(write_file_atomically(file, "first").has_value());
  ASSERT_TRUE(write_file_atomically(file, "second").has_value());
  EXPECT_EQ(read_text_file(file), "second");
  EXPECT_FALSE(fs::exists(path("a/b/window-state.txt.tmp")));
}

TEST_F(StateFile, RefusesToWriteThroughASymbolicLink) {
  const fs::path target = path("target");
  ASSERT_TRUE(write_file_atomically(target, "kept").has_value());
  fs::create_symlink(target, path("link"));

  const auto written = write_file_atomically(path("link"), "new");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), path("link").string() + ": is a symbolic link, not written");
  EXPECT_EQ(read_text_file(target), "kept");
  EXPECT_TRUE(fs::is_symlink(path("link")));
}

TEST_F(StateFile, ALinkPlantedAtTheTemporaryNameIsReplacedNotFollowed) {
  const fs::path victim = path("victim");
  ASSERT_TRUE(write_file_atomically(victim, "untouched").has_value());
  fs::create_symlink(victim, path("state.tmp"));

  ASSERT_TRUE(write_file_atomically(path("state"), "saved").has_value());
  EXPECT_EQ(read_text_file(path("state")), "saved");
  EXPECT_EQ(read_text_file(victim), "untouched");
}

TEST_F(StateFile, ReportsTheFailingPath) {
  const auto missing = read_text_file(path("missing"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), path("missing").string() + ": No such file or directory");

  ASSERT_TRUE(write_file_atomically(path("plain"), "x").has_value());
  const auto under_a_file = write_file_atomically(path("plain/state"), "y");
  ASSERT_FALSE(under_a_file.has_value());
  EXPECT_TRUE(under_a_file.error().starts_with(path("plain").string() + ": ")) << under_a_file.error();
}

}  // namespace
}  // namespace vakro::settings
