/*
 * Tests how the text of a channel index is read into wire records. The entry tests take a sound
 * entry from the index fixture, change some of its keys, wrap it in a whole document and pass that
 * to read_wire_index. A document is read completely or not at all: one bad field in one entry
 * gives no index. Records may be written as objects or as arrays, and both forms must give equal
 * values.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "feed/channel_index.h"
#include "index_fixture.h"

namespace vakro::feed {
namespace {

using fixture::index_json;
using fixture::index_with_entry;
using fixture::JsonObject;
using fixture::product_json;
using fixture::sound_entry;

// The one entry of an index that holds one.
std::optional<WireEntry> read_entry(const JsonObject& entry) {
  auto index = read_wire_index(index_with_entry(entry));
  // The conditions run from left to right, so products[0] is touched only once it is known to
  // exist. A read failure and a wrong number of products or platforms give the same empty answer.
  if (!index || index->products.size() != 1 || index->products[0].platforms.size() != 1) return std::nullopt;
  return index->products[0].platforms.begin()->second;
}

TEST(ChannelIndexRecords, ReadsASoundEntry) {
  const auto entry = read_entry(sound_entry());
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->product, "photo");
  EXPECT_EQ(entry->platform, TargetPlatform::WindowsX64);
  EXPECT_EQ(entry->revision, 4u);
  EXPECT_EQ(entry->size, 1048576u);
  EXPECT_EQ(entry->min_os, "Windows 10 22H2");
  ASSERT_TRUE(entry->requirements.has_value());
  EXPECT_EQ(entry->requirements->ram_mb, 4096u);
  EXPECT_EQ(entry->published, 1699990000);
  EXPECT_EQ(entry->release_notes.at("ar"), "notes/1.2.3.ar.md");
  EXPECT_EQ(entry->manifest_url, "windows-x64/photo-1.2.3.json");
}

TEST(ChannelIndexRecords, OptionalKeysAndTheirDefaults) {
  // A missing release_notes becomes an empty map, while the other three keys become empty
  // optionals. Null is no substitute for leaving out release_notes: the error rows below refuse
  // it.
  const auto bare = read_entry(
      sound_entry().erase("min_os").erase("requirements").erase("published").erase("release_notes"));
  ASSERT_TRUE(bare.has_value());
  EXPECT_FALSE(bare->min_os || bare->requirements || bare->published);
  EXPECT_TRUE(bare->release_notes.empty());

  const auto null_requirements = read_entry(sound_entry().set("requirements", "null"));
  const auto no_requirements = read_entry(sound_entry().erase("requirements"));
  ASSERT_TRUE(null_requirements && no_requirements);
  EXPECT_EQ(*null_requirements, *no_requirements);

  // A platform may also be an object with the spelling as its key and null as its value; the value
  // 1 is refused below.
  const auto object_platform = read_entry(sound_entry().set("platform", R"({"windows-x64":null})"));
  ASSERT_TRUE(object_platform.has_value());
  EXPECT_EQ(object_platform->platform, TargetPlatform::WindowsX64);

  // The largest unsigned 32-bit number; the next one up is among the error rows.
  EXPECT_TRUE(read_entry(sound_entry().set("revision", "4294967295")).has_value());
}

TEST(ChannelIndexRecords, ArrayFormsReadLikeObjects) {
  const auto from_object = read_entry(sound_entry());
  // Array forms carry no key names, so position decides the field: schema, created, expires and
  // products for the document, id and platforms for a product. Doubled braces are fmt's escape for
  // literal ones.
  const auto index =
      read_wire_index(fmt::format(R"([2,{},{},[["photo",{{"windows-x64":{}}}]]])", fixture::kCreated,
                                  fixture::kExpires, sound_entry().array_text()));
  ASSERT_TRUE(from_object.has_value());
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->schema, 2u);
  EXPECT_EQ(index->products[0].platforms.at("windows-x64"), *from_object);
}

TEST(ChannelIndexRecords, AnyReadingErrorFailsTheWholeDocument) {
  struct Row {
    std::string_view name;
    std::string text;
  };
  // A sound entry has 15 fields, so removing one gives 14 and adding one gives 16. The array form
  // needs the exact count, and even an extra null is refused.
  const std::string fourteen = sound_entry().erase("manifest_url").array_text();
  const std::string sixteen = sound_entry().add("extra", "null").array_text();
  // 9223372036854775808 is 2^63, one more than a signed 64-bit number can hold. Repeating a known
  // key of a record is an error, unlike repeating a key of a map, where the later value wins.
  const Row rows[] = {
      {"no sha256", index_with_entry(sound_entry().erase("sha256"))},
      {"no manifest_url", index_with_entry(sound_entry().erase("manifest_url"))},
      {"release_notes null", index_with_entry(sound_entry().set("release_notes", "null"))},
      {"release note not a text", index_with_entry(sound_entry().set("release_notes", R"({"en":1})"))},
      {"published with a fraction", index_with_entry(sound_entry().set("published", "1.5"))},
      {"negative size", index_with_entry(sound_entry().set("size", "-1"))},
      {"revision beyond 32 bits", index_with_entry(sound_entry().set("revision", "4294967296"))},
      {"platform with a capital letter", index_with_entry(sound_entry().set("platform", R"("Windows-x64")"))},
      {"platform object with a value",
       index_with_entry(sound_entry().set("platform", R"({"windows-x64":1})"))},
      {"known key twice", index_with_entry(sound_entry().add("size", "1048576"))},
      {"entry array of 14", index_json({product_json("photo", {{"windows-x64", fourteen}})})},
      {"entry array of 16", index_json({product_json("photo", {{"windows-x64", sixteen}})})},
      {"platforms not an object", index_json({R"({"id":"photo","platforms":[]})"})},
      {"schema negative", R"({"schema":-2,"created":0,"expires":1,"products":[]})"},
      {"created beyond 64 bits", R"({"schema":2,"created":9223372036854775808,"expires":1,"products":[]})"},
      {"no products", R"({"schema":2,"created":0,"expires":1})"},
      {"text after the document", index_json({}) + " x"},
      {"two documents", index_json({}) + index_json({})},
      {"byte order mark", "\xEF\xBB\xBF" + index_json({})},
      {"empty", ""},
  };
  for (const Row& row : rows) EXPECT_FALSE(read_wire_index(row.text).has_value()) << row.name;
}

TEST(ChannelIndexRecords, MapsAreOrderedByKeyAndKeepTheLastRepeat) {
  // Four platforms are written, but "bogus" stands twice, so three remain and its later entry,
  // macos-arm64, is kept. Reading neither limits the map keys to known spellings nor compares them
  // with the entry's own platform.
  const std::string text =
      index_json({product_json("photo", {{"windows-x64", sound_entry("photo", "windows-x64").text()},
                                         {"linux-x64", sound_entry("photo", "linux-x64").text()},
                                         {"bogus", sound_entry("photo", "macos-x64").text()},
                                         {"bogus", sound_entry("photo", "macos-arm64").text()}})});
  const auto index = read_wire_index("\t\r\n " + text + " \n");
  ASSERT_TRUE(index.has_value());
  const auto& platforms = index->products[0].platforms;
  ASSERT_EQ(platforms.size(), 3u);
  EXPECT_EQ(platforms.begin()->first, "bogus");
  EXPECT_EQ(platforms.begin()->second.platform, TargetPlatform::MacosArm64);
  EXPECT_EQ(std::next(platforms.begin())->first, "linux-x64");

  const auto notes =
      read_entry(sound_entry().set("release_notes", R"({"en":"a.md","ar":"b.md","en":"c.md"})"));
  ASSERT_TRUE(notes.has_value());
  EXPECT_EQ(notes->release_notes.at("en"), "c.md");
}

TEST(ChannelIndexRecords, UnknownKeysAreSkipped) {
  // The unknown "note" appears twice with different kinds of value, and neither its nesting nor
  // its repeat makes the reading fail.
  const std::string text =
      R"({"schema":2,"note":{"deep":[1,2,{"x":null}]},"created":1,"expires":2,"products":[],"note":0})";
  const auto index = read_wire_index(text);
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->created, 1);
  EXPECT_TRUE(index->products.empty());
}

TEST(ChannelIndexRecords, PlatformSpellings) {
  // The spelling table must stay in the order of the enumerators, since each position is compared
  // with the platform's numeric value.
  for (std::size_t i = 0; i < kTargetPlatformSpellings.size(); ++i) {
    const auto platform = target_platform_from_spelling(kTargetPlatformSpellings[i]);
    ASSERT_TRUE(platform.has_value());
    EXPECT_EQ(static_cast<std::size_t>(*platform), i);
    EXPECT_EQ(spelling(*platform), kTargetPlatformSpellings[i]);
  }
  EXPECT_EQ(target_platform_from_spelling("windows-x64"), TargetPlatform::WindowsX64);
  EXPECT_EQ(target_platform_from_spelling("linux-arm64"), TargetPlatform::LinuxArm64);
  EXPECT_FALSE(target_platform_from_spelling(" windows-x64").has_value());
  EXPECT_FALSE(target_platform_from_spelling("windows-x86_64").has_value());
}

}  // namespace
}  // namespace vakro::feed
