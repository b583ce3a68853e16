/*
 * Checks how installed-app manifests, saved artifacts, product histories and release cache files
 * are read from JSON and written back, down to exact text and error positions. Two tables of
 * malformed input each drive a parameterized test that parses a row and compares the whole error
 * message. The other tests parse hand-written JSON, format values built in code, or go round both
 * ways; staged_artifact supplies the full value they write and compare with.
 */
#include "store/stored_records.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/named_rows.h"

namespace vakro::store {
namespace {

using model::PackageKind;

// text owns its characters because the nesting rows build theirs at run time; name and error
// merely view literals, which outlive the tests.
struct Malformed {
  std::string_view name;
  std::string text;
  std::string_view error;
};

// A depth of 2 gives [[]]. The brackets balance, so a syntax error cannot be what stops the
// parser.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

const Malformed kMalformedManifests[] = {
    {"DuplicateField", "{\n  \"apps\": {\n    \"a\": {\"version\": \"1\", \"version\": \"2\"}\n  }\n}",
     "duplicate field `version` at line 3 column 35"},
    {"UnknownVariant", R"({"apps":{"a":{"version":"1","kind":"msi","path":"/p","installed_at":1}}})",
     "unknown variant `msi`, expected one of `Msi`, `PortableZip`, `Dmg`, `AppImage`, `Deb`, `Rpm`, "
     "`Flatpak`, "
     "`TarGz` at line 1 column 40"},
    {"KindAsNumber", R"({"apps":{"a":{"version":"1","kind":5,"path":"/p","installed_at":1}}})",
     "expected value at line 1 column 36"},
    {"KindAsEmptyObject", R"({"apps":{"a":{"version":"1","kind":{},"path":"/p","installed_at":1}}})",
     "expected value at line 1 column 36"},
    {"ShortRecordArray", R"({"apps":{"a":["1","Msi","/p"]}})",
     "invalid length 3, expected struct Record with 6 elements at line 1 column 29"},
    {"LongRecordArray", R"({"apps":{"a":["1","Msi","/p",1,[],false,7]}})",
     "trailing characters at line 1 column 41"},
    {"EmptyManifestArray", "[]",
     "invalid length 0, expected struct Manifest with 1 element at line 1 column 2"},
    {"MissingField", R"({"apps":{"a":{"version":"1"}}})", "missing field `kind` at line 1 column 28"},
    {"EmptyObject", "{}", "missing field `apps` at line 1 column 2"},
    {"Null", "null", "invalid type: null, expected struct Manifest at line 1 column 4"},
    {"ByteOrderMark", "\xEF\xBB\xBF{\"apps\":{}}", "expected value at line 1 column 1"},
    {"TrailingText", R"({"apps":{}} x)", "trailing characters at line 1 column 13"},
    {"TrailingComma", R"({"apps":{},})", "trailing comma at line 1 column 12"},
    {"FractionalTime", R"({"apps":{"a":["1","Msi","/p",1.0]}})",
     "invalid type: floating point `1.0`, expected i64 at line 1 column 32"},
    {"NestedTooDeep", nested_arrays(128), "recursion limit exceeded at line 1 column 128"},
    {"NestedToTheLimit", nested_arrays(127), "invalid type: sequence, expected a map at line 1 column 1"},
};

// Gtest ties tests and instantiations to the fixture's name, so this otherwise empty class keeps
// the manifest rows away from the artifact parser.
class MalformedManifest : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedManifest, IsRefusedWhereReadingStopped) {
  const auto read = parse_manifest(GetParam().text);
  // Stops the test on a parsed value, since calling error() on one is undefined.
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().to_string(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(StoredRecords, MalformedManifest, testing::ValuesIn(kMalformedManifests),
                         vakro::rows::row_name<Malformed>);

const Malformed kMalformedArtifacts[] = {
    {"NegativeSize",
     R"({"release":["t",null,"n",null,"u","",false,[]],"asset":["a",-1,"u",null],"kind":"Msi",)"
     R"("record":["1","Msi","/p",1]})",
     "invalid value: integer `-1`, expected u64 at line 1 column 62"},
    {"FractionalSize",
     R"({"release":["t",null,"n",null,"u","",false,[]],"asset":["a",1.5,"u",null],"kind":"Msi",)"
     R"("record":["1","Msi","/p",1]})",
     "invalid type: floating point `1.5`, expected u64 at line 1 column 63"},
    {"AssetWithoutDigestElement",
     R"({"release":["t",null,"n",null,"u","",false,[]],"asset":["a",1,"u"],"kind":"Msi",)"
     R"("record":["1","Msi","/p",1]})",
     "invalid length 3, expected struct Asset with 4 elements at line 1 column 66"},
    {"VersionNotSemantic",
     R"({"release":["t","1.2","n",null,"u","",false,[]],"asset":["a",1,"u",null],"kind":"Msi",)"
     R"("record":["1","Msi","/p",1]})",
     "invalid value: string \"1.2\", expected a Semantic Versioning version at line 1 column 21"},
    {"KindWithValue",
     R"({"release":["t",null,"n",null,"u","",false,[]],"asset":["a",1,"u",null],"kind":{"Msi":1},)"
     R"("record":["1","Msi","/p",1]})",
     "invalid type: integer `1`, expected unit variant at line 1 column 87"},
};

class MalformedArtifact : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedArtifact, IsRefusedWhereReadingStopped) {
  const auto read = parse_saved_artifact(GetParam().text);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().to_string(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(StoredRecords, MalformedArtifact, testing::ValuesIn(kMalformedArtifacts),
                         vakro::rows::row_name<Malformed>);

// Unknown members such as other and extra are skipped. The key b occurs twice in the map, and the
// later entry replaces the earlier one whole; a repeated member inside one record is refused
// instead. The array for a holds four of six elements, so files and needs_root become empty and
// false.
TEST(StoredRecords, RecordsReadFromObjectsOrShortArraysWithTheirDefaults) {
  const auto read = parse_manifest(R"({"other":1,"apps":{
      "b":{"version":"2.0","kind":{"Msi":null},"path":"/b","installed_at":-5,"extra":[1]},
      "a":["1.0","Deb","/a",7],
      "b":{"version":"3.0","kind":"TarGz","path":"/b3","installed_at":9,"files":["/b3/x"],"needs_root":true}}})");
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  const Manifest expected{
      {"a", Record{"1.0", PackageKind::Deb, "/a", 7, {}, false}},
      {"b", Record{"3.0", PackageKind::TarGz, "/b3", 9, {"/b3/x"}, true}},
  };
  EXPECT_EQ(*read, expected);
}

TEST(StoredRecords, KindGivenAsANullMemberReadsAsItsName) {
  // The test above also parses this form, but a later entry overwrites it there. With 1 in place
  // of null it is refused, as KindWithValue shows.
  const auto read =
      parse_manifest(R"({"apps":{"a":{"version":"1","kind":{"Msi":null},"path":"/p","installed_at":1}}})");
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  EXPECT_EQ(read->at("a").kind, PackageKind::Msi);
}

TEST(StoredRecords, AnEmptyStoreIsWrittenOnThreeLines) {
  EXPECT_EQ(format_manifest({}), "{\n  \"apps\": {}\n}");
  const auto read = parse_manifest("{\"apps\": {}}");
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->empty());
}

// zed goes in first but abc comes out first, as entries are written in key order. An empty files
// list and a false needs_root are written out too, although the reader would supply them if
// absent.
TEST(StoredRecords, ManifestIsWrittenPrettyWithEveryMember) {
  const Manifest apps{{"zed", Record{"1.2.3", PackageKind::AppImage, "/opt/z\"ed", 1700000000, {}, false}},
                      {"abc", Record{"0.1", PackageKind::Msi, "/a", -1, {"/a/one", "/a/two"}, true}}};
  EXPECT_EQ(format_manifest(apps),
            "{\n"
            "  \"apps\": {\n"
            "    \"abc\": {\n"
            "      \"version\": \"0.1\",\n"
            "      \"kind\": \"Msi\",\n"
            "      \"path\": \"/a\",\n"
            "      \"installed_at\": -1,\n"
            "      \"files\": [\n"
            "        \"/a/one\",\n"
            "        \"/a/two\"\n"
            "      ],\n"
            "      \"needs_root\": true\n"
            "    },\n"
            "    \"zed\": {\n"
            "      \"version\": \"1.2.3\",\n"
            "      \"kind\": \"AppImage\",\n"
            "      \"path\": \"/opt/z\\\"ed\",\n"
            "      \"installed_at\": 1700000000,\n"
            "      \"files\": [],\n"
            "      \"needs_root\": false\n"
            "    }\n"
            "  }\n"
            "}");
}

// Each call builds the value afresh, so a test may change its copy. It holds the writer's awkward
// cases: a control character in the notes, a zero size, an absent digest. The package kind and the
// record's kind differ, so mixing up the two fields would show.
SavedArtifact staged_artifact() {
  catalog::Release release{.tag = "v1.2.0",
                           .version = catalog::parse_semantic_version("1.2.0-rc.1+b7"),
                           .name = "Vakro 1.2",
                           .published_at = 1700000000,
                           .html_url = "https://example.test/r/v1.2.0",
                           .notes = "line\none\t\x01/",
                           .prerelease = true,
                           .assets = {{"a.msi", 42, "https://example.test/a.msi", "ab12"},
                                      {"b.zip", 0, "https://example.test/b.zip", std::nullopt}}};
  // Copied before the move below. Braced initializers run left to right, so calling front() inside
  // them would look into a release already moved from.
  const catalog::Asset asset = release.assets.front();
  return SavedArtifact{std::move(release), asset, PackageKind::Msi,
                       Record{"1.2.0", PackageKind::PortableZip, "/apps/v", 5, {"/apps/v/x"}, false}};
}

TEST(StoredRecords, StagedArtifactIsWrittenCompactAndReadsBack) {
  const auto text = format_saved_artifact(staged_artifact());
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(
      *text,
      R"({"release":{"tag":"v1.2.0","version":"1.2.0-rc.1+b7","name":"Vakro 1.2","published_at":1700000000,)"
      R"("html_url":"https://example.test/r/v1.2.0","notes":"line\none\t\u0001/","prerelease":true,)"
      R"("assets":[{"name":"a.msi","size":42,"url":"https://example.test/a.msi","sha256":"ab12"},)"
      R"({"name":"b.zip","size":0,"url":"https://example.test/b.zip","sha256":null}]},)"
      R"("asset":{"name":"a.msi","size":42,"url":"https://example.test/a.msi","sha256":"ab12"},"kind":"Msi",)"
      R"("record":{"version":"1.2.0","kind":"PortableZip","path":"/apps/v","installed_at":5,)"
      R"("files":["/apps/v/x"],"needs_root":false}})");
  EXPECT_EQ(parse_saved_artifact(*text), staged_artifact());
}

// Objects and arrays may be mixed in one text, as here. The absent members come back as null in
// their usual places, so writing does not reproduce the input.
TEST(StoredRecords, AbsentVersionAndTimeReadAsNoneAndAreWrittenAsNull) {
  const auto read = parse_saved_artifact(
      R"({"release":{"tag":"t","name":"n","html_url":"u","notes":"","prerelease":false,)"
      R"("assets":[]},"asset":["a",1,"u",null],"kind":"Msi","record":["1","Msi","/p",1]})");
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  EXPECT_EQ(read->release.version, std::nullopt);
  EXPECT_EQ(read->release.published_at, std::nullopt);
  const auto text = format_saved_artifact(*read);
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->starts_with(R"({"release":{"tag":"t","version":null,"name":"n","published_at":null,)"))
      << *text;
}

// Both members are optional, so an empty object is a valid history, whereas parse_manifest refuses
// one for lack of apps.
TEST(StoredRecords, HistoryAlwaysWritesBothMembers) {
  const auto empty = parse_product_history("{}");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, ProductHistory{});
  EXPECT_EQ(format_product_history(*empty), "{\n  \"current\": null,\n  \"previous\": null\n}");

  const ProductHistory history{staged_artifact(), std::nullopt};
  const auto text = format_product_history(history);
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->starts_with("{\n  \"current\": {\n    \"release\": {\n      \"tag\": \"v1.2.0\",\n"))
      << *text;
  EXPECT_TRUE(text->ends_with("\n  },\n  \"previous\": null\n}")) << *text;
  EXPECT_EQ(parse_product_history(*text), history);
}

// An entry may lack etag and release but not prereleases. The later o/b replaces the first, so its
// time is 4 and its flag false.
TEST(StoredRecords, CacheEntriesReadWithTheirDefaultsAndWriteCompact) {
  const auto read = parse_cache_file(
      R"({"entries":{"o/b":{"prereleases":true,"fetched_at":3},"o/a":{"etag":"x","release":null,)"
      R"("prereleases":false,"fetched_at":1},"o/b":{"prereleases":false,"fetched_at":4}}})");
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  const CacheFile expected{{"o/a", Entry{"x", std::nullopt, false, 1}},
                           {"o/b", Entry{std::nullopt, std::nullopt, false, 4}}};
  EXPECT_EQ(*read, expected);
  EXPECT_EQ(format_cache_file(expected),
            R"({"entries":{"o/a":{"etag":"x","release":null,"prereleases":false,"fetched_at":1},)"
            R"("o/b":{"etag":null,"release":null,"prereleases":false,"fetched_at":4}}})");

  const auto incomplete = parse_cache_file(R"({"entries":{"o/a":{"fetched_at":1}}})");
  ASSERT_FALSE(incomplete.has_value());
  EXPECT_EQ(incomplete.error().to_string(), "missing field `prereleases` at line 1 column 34");
}

// 0xff occurs nowhere in UTF-8, and 0xc3 opens a sequence that the string does not finish. One
// such path in a files list refuses the whole manifest, although the record's own path is fine.
TEST(StoredRecords, APathThatIsNotUtf8CannotBeWritten) {
  const Manifest apps{{"a", Record{"1", PackageKind::Msi, "/ok", 1, {"/bad\xff"}, false}}};
  EXPECT_EQ(format_manifest(apps), std::unexpected(std::string(kInvalidPathText)));
  SavedArtifact artifact = staged_artifact();
  artifact.record.path = "/\xc3";
  EXPECT_EQ(format_saved_artifact(artifact), std::unexpected(std::string(kInvalidPathText)));
}

}  // namespace
}  // namespace vakro::store
