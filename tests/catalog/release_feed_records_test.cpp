/*
 * Checks how parsed JSON values become raw records, before their content is judged. Cases send a
 * text through parsed() to a reader and compare the result. A field of the wrong type falls back
 * to its default, a value that is neither an object nor a fitting array gives no record, and a
 * list leaves such elements out.
 */
#include "catalog/release_feed_records.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/json.h"

namespace vakro::catalog {
namespace {

// A text that does not parse records a failure and yields a default value, so the reader under
// test still has something to read.
json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? std::move(*value) : json::Value();
}

TEST(ReleaseFeedRecords, CountTakesOnlyPlainNonNegativeIntegers) {
  struct Case {
    std::string_view json;
    std::uint64_t count;
  };
  // The largest 64-bit value, 2^64 - 1, is taken and one more gives 0. 5.0 and 1e3 are whole
  // numbers by value but are refused for how they are written.
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"18446744073709551615", 18'446'744'073'709'551'615ULL},
      {"18446744073709551616", 0},  // beyond 64 bits
      {"-5", 0},
      {"5.0", 0},
      {"1e3", 0},
      {"\"12\"", 0},
      {"null", 0},
      {"true", 0},
      {"[1]", 0},
      {"{}", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(read_count(parsed(c.json)), c.count) << c.json;
}

TEST(ReleaseFeedRecords, TextKindsTakeOnlyStrings) {
  EXPECT_EQ(read_optional_text(parsed("\"\"")), std::string());  // empty is present
  EXPECT_EQ(read_optional_text(parsed("42")), std::nullopt);
  EXPECT_EQ(read_optional_text(parsed("null")), std::nullopt);
  EXPECT_EQ(read_text(parsed("\"a\"")), "a");
  EXPECT_EQ(read_text(parsed("false")), "");
  EXPECT_TRUE(read_flag(parsed("true")));
  EXPECT_FALSE(read_flag(parsed("\"true\"")));
  EXPECT_FALSE(read_flag(parsed("1")));
}

TEST(ReleaseFeedRecords, AssetFromObject) {
  const auto asset = read_raw_asset(parsed(
      R"({"name":"a.msi","size_bytes":7,"download_url":"https://d/a.msi","sha256":"ab","extra":[1,{}]})"));
  EXPECT_EQ(asset, (RawAsset{"a.msi", 7, "https://d/a.msi", "ab"}));
}

TEST(ReleaseFeedRecords, WrongFieldTypesTakeDefaults) {
  // An empty sha256 stays present as "", while a null address becomes nullopt.
  EXPECT_EQ(read_raw_asset(parsed(R"({"name":42,"size_bytes":"7","download_url":null,"sha256":""})")),
            (RawAsset{std::nullopt, 0, std::nullopt, ""}));
  EXPECT_EQ(read_raw_notice(parsed(R"({"body":null,"maybe_web_link":false,"created_at":1})")), RawNotice{});
}

TEST(ReleaseFeedRecords, KeysAreCaseSensitive) {
  EXPECT_EQ(read_raw_asset(parsed(R"({"Name":"a","SHA256":"ab"})")), RawAsset{});
}

// The last old_name is 7, which is no text: the field turns empty and does not fall back to the
// earlier "a".
TEST(ReleaseFeedRecords, RepeatedKeyKeepsTheLast) {
  EXPECT_EQ(read_raw_repo_rename(parsed(R"({"old_name":"a","old_name":7,"new_name":"x","new_name":"b"})")),
            (RawRepoRename{"", "b", std::nullopt}));
}

// Elements fill the fields by position. A short array leaves the rest at their defaults, and one
// element too many refuses the whole record.
TEST(ReleaseFeedRecords, PositionalArrays) {
  EXPECT_EQ(read_raw_asset(parsed(R"(["a.msi", 3, "https://d/a", null])")),
            (RawAsset{"a.msi", 3, "https://d/a", std::nullopt}));
  EXPECT_EQ(read_raw_asset(parsed(R"(["a.msi"])")), (RawAsset{"a.msi", 0, std::nullopt, std::nullopt}));
  EXPECT_EQ(read_raw_asset(parsed("[]")), RawAsset{});
  EXPECT_EQ(read_raw_asset(parsed(R"(["a.msi", 3, "https://d/a", null, "more"])")), std::nullopt);
  EXPECT_EQ(read_raw_app_rename(parsed(R"(["Old","old","New","new","why","2024-01-01T00:00:00Z"])")),
            (RawAppRename{"Old", "old", "New", "new", "why", "2024-01-01T00:00:00Z"}));
  EXPECT_EQ(read_raw_notice(parsed(R"(["t","b",null,"c"])")), (RawNotice{"t", "b", std::nullopt, "c"}));
}

TEST(ReleaseFeedRecords, ScalarsAreNoRecord) {
  for (std::string_view json : {"null", "true", "5", "\"asset\""}) {
    EXPECT_EQ(read_raw_asset(parsed(json)), std::nullopt) << json;
    EXPECT_EQ(read_raw_notice(parsed(json)), std::nullopt) << json;
    EXPECT_EQ(read_raw_app_rename(parsed(json)), std::nullopt) << json;
    EXPECT_EQ(read_raw_repo_rename(parsed(json)), std::nullopt) << json;
  }
}

TEST(ReleaseFeedRecords, ListsSkipElementsThatAreNoRecord) {
  // [1,2,3,4,5] is an array, yet longer than the four fields of an asset.
  const auto assets = read_raw_assets(parsed(R"([{"name":"a"}, "b", [1,2,3,4,5], {"name":"c"}, null])"));
  ASSERT_EQ(assets.size(), 2u);
  EXPECT_EQ(assets[0].name, "a");
  EXPECT_EQ(assets[1].name, "c");

  const auto renames = read_raw_repo_renames(parsed(R"([true, {"old_name":"x/a","new_name":"x/b"}])"));
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(renames[0].new_name, "x/b");

  // ["u"] counts as a notice by position, and {} as a rename with nothing in it: names are not
  // required at this stage.
  EXPECT_EQ(read_raw_notices(parsed(R"([{"title":"t"}, 3, ["u"]])")).size(), 2u);
  EXPECT_EQ(read_raw_app_renames(parsed(R"([{}, {}])")).size(), 2u);
}

// A single object is not taken as a list of one.
TEST(ReleaseFeedRecords, ListOfAnythingButAnArrayIsEmpty) {
  for (std::string_view json : {"null", "{\"name\":\"a\"}", "\"[]\"", "0"}) {
    EXPECT_TRUE(read_raw_assets(parsed(json)).empty()) << json;
    EXPECT_TRUE(read_raw_notices(parsed(json)).empty()) << json;
  }
}

}  // namespace
}  // namespace vakro::catalog
