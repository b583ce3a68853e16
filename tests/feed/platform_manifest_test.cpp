/*
 * Builds a manifest that agrees with checked_entry(), breaks it in one or two places and compares
 * the answer of parse_platform_manifest with the expected one. Rows go through parse_pinned, which
 * hashes the finished body into the entry, so the digest check passes and the rule under test
 * decides. The tests after the table cover what a pinned row cannot reach: the size bound, a
 * missing or wrong pin, the array form and deep nesting. Together they fix an order of checks:
 * size, pin, digest over the raw bytes, JSON, then the values.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "document_fixture.h"
#include "feed/digest.h"
#include "feed/platform_manifest.h"
#include "support/named_rows.h"

namespace vakro::feed {
namespace {

using rows::PrintTo;
using rows::row_name;

using fixture::checked_entry;
using fixture::json_array;
using fixture::json_string;
using fixture::JsonObject;

// Serves both as the url inside second_file() and as the url expected back, so the two cannot
// drift apart.
constexpr std::string_view kSecondPackage = "windows-x64/photo-1.2.3.zip";
// The digits of kArtifactDigest in upper case, for showing that letter case does not break the
// match with the entry.
constexpr std::string_view kUpperDigest = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";

JsonObject installer_file() {
  const ChannelEntry entry = checked_entry();
  // Url, digest and size are copied from the entry the parser will be given, so this file matches
  // it until a row changes one of them.
  return JsonObject{
      {"name", json_string("photo-1.2.3.msi")},
      {"url", json_string(entry.url)},
      {"sha256", json_string(entry.artifact_sha256)},
      {"size", std::to_string(entry.size)},
  };
}

// A well-formed file that is not the entry's installer: its url, digest and size all differ from
// installer_file().
JsonObject second_file() {
  return JsonObject{
      {"name", json_string("photo-1.2.3.zip")},
      {"url", json_string(kSecondPackage)},
      {"sha256", json_string(std::string(64, 'a'))},
      {"size", "2048"},
  };
}

// The manifest that restates checked_entry() and lists its installer.
JsonObject sound_manifest() {
  // The order of the members counts, because array_text() drops the keys and leaves only
  // positions. The requirements come last so that erasing them shortens the array without shifting
  // another value.
  return JsonObject{
      {"schema", "1"},
      {"product", json_string("photo")},
      {"platform", json_string("windows-x64")},
      {"version", json_string("1.2.304")},
      {"upstream_version", json_string("1.2.3")},
      {"revision", "4"},
      {"machine_version", json_string("1.2.304")},
      {"files", json_array({installer_file()})},
      {"requirements", R"({"ram_mb":4096,"cpu_features":["avx2"]})"},
  };
}

// The entry pinned to exactly these bytes.
std::expected<std::vector<ChannelEntry>, FeedError> parse_pinned(std::string_view body,
                                                                 ChannelEntry entry = checked_entry()) {
  // Must follow every change to the body: the hash covers exactly these bytes, even when they are
  // not JSON. The entry is a copy, so the caller's own pin stays as it was.
  entry.sha256 = sha256_hex(body);
  return parse_platform_manifest(entry, body);
}

// Negative, so that success cannot be confused with an error code that a row expects.
constexpr int kAccepted = -1;

struct ManifestRow {
  std::string_view name;
  std::function<void(JsonObject&)> change;
  int expected;  // a FeedError code, or kAccepted
  // Does nothing by default, so a row with three initialisers tests the manifest against the
  // unchanged entry.
  std::function<void(ChannelEntry&)> change_entry = [](ChannelEntry&) {};
};

class ManifestRules : public testing::TestWithParam<ManifestRow> {};

// Both changes are made before text() and the pin. A change made after parse_pinned had hashed the
// body would be answered as an integrity failure and hide the rule the row is about.
TEST_P(ManifestRules, AnswerWithTheFirstBrokenRule) {
  const ManifestRow& row = GetParam();
  JsonObject manifest = sound_manifest();
  row.change(manifest);
  ChannelEntry entry = checked_entry();
  row.change_entry(entry);
  const auto parsed = parse_pinned(manifest.text(), entry);
  EXPECT_EQ(parsed ? kAccepted : static_cast<int>(parsed.error()), row.expected);
}

// Where a row holds two faults, its code shows which check comes first. Compare the platforms:
// "windows-arm64" is a known name that differs from the entry and gives 9, while "windows-x86" is
// not read at all and gives 5.
const ManifestRow kManifestRows[] = {
    {"Sound", [](JsonObject&) {}, kAccepted},
    {"SchemaTwoIsAMismatchNotUnreadable", [](JsonObject& m) { m.set("schema", "2"); }, 9},
    {"OtherProduct", [](JsonObject& m) { m.set("product", json_string("pdf")); }, 9},
    {"OtherPlatform", [](JsonObject& m) { m.set("platform", json_string("windows-arm64")); }, 9},
    {"UnknownPlatform", [](JsonObject& m) { m.set("platform", json_string("windows-x86")); }, 5},
    {"OtherVersion", [](JsonObject& m) { m.set("version", json_string("1.2.305")); }, 9},
    {"OtherMachineVersion", [](JsonObject& m) { m.set("machine_version", json_string("1.2.305")); }, 9},
    {"OtherUpstreamVersion", [](JsonObject& m) { m.set("upstream_version", json_string("1.2.4")); }, 9},
    {"OtherRevision", [](JsonObject& m) { m.set("revision", "5"); }, 9},
    {"RevisionAsText", [](JsonObject& m) { m.set("revision", json_string("4")); }, 5},
    {"NegativeRevision", [](JsonObject& m) { m.set("revision", "-4"); }, 5},
    {"NullRequirementsMatchAnEntryWithout", [](JsonObject& m) { m.set("requirements", "null"); }, kAccepted,
     [](ChannelEntry& e) { e.requirements.reset(); }},
    {"MissingRequirementsMatchAnEntryWithout", [](JsonObject& m) { m.erase("requirements"); }, kAccepted,
     [](ChannelEntry& e) { e.requirements.reset(); }},
    {"RequirementsWhereTheEntryHasNone", [](JsonObject&) {}, 9,
     [](ChannelEntry& e) { e.requirements.reset(); }},
    {"FeaturesInAnotherOrder",
     [](JsonObject& m) { m.set("requirements", R"({"ram_mb":4096,"cpu_features":["avx2","fma"]})"); }, 9,
     [](ChannelEntry& e) {
       // The same two features as in the manifest, reversed. The lists are compared in order, so
       // this is a mismatch.
       e.requirements->cpu_features = {"fma", "avx2"};
     }},
    {"NullFeaturesAreUnreadable",
     [](JsonObject& m) { m.set("requirements", R"({"ram_mb":4096,"cpu_features":null})"); }, 5},
    {"NullGpuIsAbsent",
     [](JsonObject& m) { m.set("requirements", R"({"ram_mb":4096,"cpu_features":["avx2"],"gpu":null})"); },
     kAccepted},
    {"CapitalGpuIsUnreadable",
     [](JsonObject& m) {
       // The value is matched with its case: "Required" is refused, although the next row's
       // lower-case "required" is read.
       m.set("requirements", R"({"ram_mb":4096,"cpu_features":["avx2"],"gpu":"Required"})");
     },
     5},
    {"GpuAsObjectReadsAsItsName",
     [](JsonObject& m) {
       // An object with the value's name as its single key and null beneath it means the same as
       // the plain string "required".
       m.set("requirements", R"({"ram_mb":4096,"cpu_features":["avx2"],"gpu":{"required":null}})");
     },
     kAccepted, [](ChannelEntry& e) { e.requirements->gpu = GpuNeed::Required; }},
    {"UnknownKeysAtEveryLevelEvenRepeated",
     [](JsonObject& m) {
       // add() is needed here, since set() would replace the first "extra". Repeats are tolerated
       // for unknown keys only; the two rows below repeat known keys and get 5.
       m.add("extra", "1").add("extra", R"({"deep":[[[1]]]})");
       m.set("requirements", R"({"ram_mb":4096,"x":1,"cpu_features":["avx2"],"x":2})");
       m.set("files", json_array({installer_file().add("note", "null").add("note", "true")}));
     },
     kAccepted},
    {"OwnKeyTwice", [](JsonObject& m) { m.add("revision", "4"); }, 5},
    {"OwnKeyTwiceInAFile",
     [](JsonObject& m) { m.set("files", json_array({installer_file().add("size", "1048576")})); }, 5},
    {"NoFiles", [](JsonObject& m) { m.set("files", "[]"); }, 9},
    {"NameDiffersInCase",
     [](JsonObject& m) {
       // Only the first letter's case differs from the last segment of the url, and that is enough
       // for a mismatch.
       m.set("files", json_array({installer_file().set("name", json_string("Photo-1.2.3.msi"))}));
     },
     9},
    {"SameUrlTwice",
     [](JsonObject& m) {
       // The repeated url is not next to its twin, so comparing neighbours alone would miss it.
       m.set("files", json_array({installer_file(), second_file(), installer_file()}));
     },
     9},
    {"SameNameUnderOtherUrls",
     [](JsonObject& m) {
       // Uniqueness is asked of the url, not the name. Both urls end in "photo-1.2.3.msi", so both
       // names agree with their urls, and the first file is still the entry's installer.
       m.set("files", json_array({installer_file(),
                                  installer_file().set("url", json_string("mirror/photo-1.2.3.msi"))}));
     },
     kAccepted},
    {"InstallerUrlDiffersInCase",
     [](JsonObject& m) {
       m.set("files", json_array({installer_file().set("url", json_string("Windows-x64/photo-1.2.3.msi"))}));
     },
     9},
    {"InstallerNotListed", [](JsonObject& m) { m.set("files", json_array({second_file()})); }, 9},
    {"InstallerOfAnotherSize",
     [](JsonObject& m) { m.set("files", json_array({installer_file().set("size", "1048577")})); }, 9},
    {"SizeZeroBeforeTheName",
     [](JsonObject& m) {
       // Two faults at once: the size is zero and the name does not fit the url. Getting 7 instead
       // of 9 shows that the size is judged first.
       m.set("files", json_array({installer_file().set("size", "0").set("name", json_string("other"))}));
     },
     7},
    {"DigestNotHexadecimal",
     [](JsonObject& m) {
       // 64 characters is the right length, which leaves the letter 'g' as the only fault.
       m.set("files", json_array({installer_file().set("sha256", json_string(std::string(64, 'g')))}));
     },
     7},
    {"UrlNotRelative",
     [](JsonObject& m) {
       // This url also fails to match the entry's, which alone would give 9; 8 shows that the
       // address form is judged before the installer is looked for.
       m.set("files", json_array({installer_file().set(
                          "url", json_string("https://elsewhere.example/photo-1.2.3.msi"))}));
     },
     8},
    {"UrlWithDotDot",
     [](JsonObject& m) {
       m.set("files", json_array({installer_file().set("url", json_string("a/../photo-1.2.3.msi"))}));
     },
     8},
};

INSTANTIATE_TEST_SUITE_P(Rows, ManifestRules, testing::ValuesIn(kManifestRows), row_name<ManifestRow>);

// The entry has no pin, which is a mismatch by itself, so TooLarge can only come from a size check
// made earlier.
TEST(PlatformManifest, SizeBoundComesBeforeEverything) {
  ChannelEntry unpinned = checked_entry();
  unpinned.sha256.reset();
  EXPECT_EQ(parse_platform_manifest(unpinned, std::string(kMaxManifestBytes + 1, ' ')),
            std::unexpected(FeedError::TooLarge));
  // Not Unreadable: the missing pin is noticed before the text is parsed.
  EXPECT_EQ(parse_platform_manifest(unpinned, "not json"), std::unexpected(FeedError::ManifestMismatch));
  // Exactly the bound goes on.
  std::string padded = sound_manifest().text();
  // Trailing spaces are legal JSON whitespace, so the padding changes the length but not the
  // meaning.
  padded.resize(kMaxManifestBytes, ' ');
  EXPECT_TRUE(parse_pinned(padded).has_value());
}

TEST(PlatformManifest, DigestIsCheckedOverTheRawBytesBeforeParsing) {
  const std::string compact = sound_manifest().text();
  ChannelEntry entry = checked_entry();
  entry.sha256 = sha256_hex(compact);
  std::string reindented = compact;
  // Inserted right after the opening brace, so the JSON means the same and only the bytes differ.
  reindented.insert(1, "\n  ");
  EXPECT_EQ(parse_platform_manifest(entry, reindented), std::unexpected(FeedError::IntegrityFailure));
  // The same broken body is used twice. Against a foreign pin it fails on integrity; pinned to
  // itself on the next line, it reaches the parser and is Unreadable.
  EXPECT_EQ(parse_platform_manifest(entry, "{"), std::unexpected(FeedError::IntegrityFailure));
  EXPECT_EQ(parse_pinned("{"), std::unexpected(FeedError::Unreadable));
  EXPECT_EQ(parse_pinned(compact + " x"), std::unexpected(FeedError::Unreadable));
}

TEST(PlatformManifest, ReturnsOneEntryPerFileInOrder) {
  JsonObject manifest = sound_manifest();
  // The installer is put second, so an implementation that moved it to the front would fail the
  // comparisons below.
  manifest.set("files",
               json_array({second_file(), installer_file().set("sha256", json_string(kUpperDigest))}));
  const auto entries = parse_pinned(manifest.text());
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 2U);

  ChannelEntry expected_second = checked_entry();
  expected_second.url = kSecondPackage;
  expected_second.artifact_sha256 = std::string(64, 'a');
  expected_second.size = 2048;
  ChannelEntry expected_installer = checked_entry();
  // Everything but the file's own values is the index entry's, the pinned digest included.
  expected_second.sha256 = expected_installer.sha256 = sha256_hex(manifest.text());
  EXPECT_EQ((*entries)[0], expected_second);
  EXPECT_EQ((*entries)[1], expected_installer);
}

// Without keys the parser counts positions: nine values pass, eight pass when the entry has no
// requirements either, and seven, with the files gone too, are Unreadable.
TEST(PlatformManifest, ArrayMayLeaveOutOnlyTheRequirements) {
  JsonObject manifest = sound_manifest();
  EXPECT_TRUE(parse_pinned(manifest.array_text()).has_value());
  manifest.erase("requirements");
  ChannelEntry without = checked_entry();
  without.requirements.reset();
  EXPECT_TRUE(parse_pinned(manifest.array_text(), without).has_value());
  manifest.erase("files");
  EXPECT_EQ(parse_pinned(manifest.array_text(), without), std::unexpected(FeedError::Unreadable));
}

TEST(PlatformManifest, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  JsonObject manifest = sound_manifest();
  // The nesting sits under an unknown key, so the depth limit must also hold while a value is
  // skipped. The 200,000 brackets have to fit within kMaxManifestBytes, or the answer would be
  // TooLarge.
  manifest.add("unknown", std::string(100'000, '[') + std::string(100'000, ']'));
  EXPECT_EQ(parse_pinned(manifest.text()), std::unexpected(FeedError::Unreadable));
}

}  // namespace
}  // namespace vakro::feed
