/*
 * Fixes the JSON form of a profile from both sides: the exact text written, compact and indented,
 * and which texts are read or refused. kMinimalCompact and minimal_profile() are the same profile
 * as text and as a value, and the other tests build on that pair. with_member and replaced make a
 * variant of the text by a single edit, so a failing row points at that edit. Accepted rows are
 * compared with an expected profile, while refused rows need only fail.
 */
#include "probe/profile.h"

#include <algorithm>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "probe/print_profile.h"
#include "support/named_rows.h"

namespace vakro::probe {

namespace {

using rows::PrintTo;
using rows::row_name;

// Absent values are written as null and empty lists as [], never left out, and the order of the
// keys is part of what is checked. A change to the fields or their order also affects the indented
// text and the row that gives the profile as an array.
constexpr std::string_view kMinimalCompact =
    R"({"os":"windows","os_name":null,"os_version":null,"windows_build":null,"windows_ubr":null,)"
    R"("native_arch":"x64","process_arch":"x64","emulated":false,"rosetta_installed":null,"distro_id":null,)"
    R"("id_like":[],"package_family":"other","libc":null,"session":null,)"
    R"("cpu":{"brand":null,"physical_cores":null,"logical_cores":null,"features":[]},)"
    R"("ram_mb":null,"disk_free_mb":null,"gpus":[],"notes":[]})";

// Only the architectures are set. The other values in kMinimalCompact, such as "windows" and
// "other", are the defaults of a new Profile.
Profile minimal_profile() {
  Profile profile;
  profile.native_arch = Arch::X64;
  profile.process_arch = Arch::X64;
  return profile;
}

// Every field filled, nested records and lists included.
Profile full_profile() {
  // The mix need not describe a real machine. It favours values a careless reader or writer could
  // lose: a build of 0 and a false flag, which are not the same as null, the largest 32-bit
  // revision, quotes inside the brand, and a GPU with neither vendor nor memory size.
  Profile p;
  p.os = Os::Linux;
  p.os_name = "Debian GNU/Linux 12";
  p.os_version = "12";
  p.windows_build = 0;
  p.windows_ubr = std::numeric_limits<std::uint32_t>::max();
  p.native_arch = Arch::Arm64;
  p.process_arch = Arch::X86;
  p.emulated = true;
  p.rosetta_installed = false;
  p.distro_id = "debian";
  p.id_like = {"ubuntu", "mint"};
  p.package_family = PackageFamily::Deb;
  p.libc = Libc{LibcKind::Glibc, "2.36"};
  p.session = DesktopSession::None;
  p.cpu = Cpu{"AMD EPYC \"7B13\"", 8, 16, {"sse4.2", "avx"}};
  p.ram_mb = 16384;
  p.disk_free_mb = 511;
  p.gpus = {Gpu{"Radeon RX 580", "AMD", 8192}, Gpu{"Basic", std::nullopt, std::nullopt}};
  p.notes = {"RAM probe unavailable", "CPU core count probe incomplete"};
  return p;
}

// Inserts right after the opening brace, so the member comes first: "extra":1 gives
// {"extra":1,"os":... . Passing a key that is already there makes a duplicate.
std::string with_member(std::string_view member) {
  std::string text(kMinimalCompact);
  text.insert(1, std::string(member) + ",");
  return text;
}

// Changes the first match only, and the searched text must occur. Otherwise find returns npos and
// replace throws std::out_of_range, which for the row tables below would happen during static
// initialisation, before a test runs.
std::string replaced(std::string_view from, std::string_view to) {
  std::string text(kMinimalCompact);
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(ProfileJsonTest, WritesTheMinimalProfileCompactly) {
  EXPECT_EQ(profile_to_json(minimal_profile()), kMinimalCompact);
}

TEST(ProfileJsonTest, WritesTheMinimalProfileOnTwentySixLines) {
  const std::string pretty = profile_to_json_pretty(minimal_profile());
  // 25 line breaks make 26 lines, because the text does not end with one.
  EXPECT_EQ(std::ranges::count(pretty, '\n') + 1, 26);
  EXPECT_EQ(pretty,
            "{\n"
            "  \"os\": \"windows\",\n"
            "  \"os_name\": null,\n"
            "  \"os_version\": null,\n"
            "  \"windows_build\": null,\n"
            "  \"windows_ubr\": null,\n"
            "  \"native_arch\": \"x64\",\n"
            "  \"process_arch\": \"x64\",\n"
            "  \"emulated\": false,\n"
            "  \"rosetta_installed\": null,\n"
            "  \"distro_id\": null,\n"
            "  \"id_like\": [],\n"
            "  \"package_family\": \"other\",\n"
            "  \"libc\": null,\n"
            "  \"session\": null,\n"
            "  \"cpu\": {\n"
            "    \"brand\": null,\n"
            "    \"physical_cores\": null,\n"
            "    \"logical_cores\": null,\n"
            "    \"features\": []\n"
            "  },\n"
            "  \"ram_mb\": null,\n"
            "  \"disk_free_mb\": null,\n"
            "  \"gpus\": [],\n"
            "  \"notes\": []\n"
            "}");
}

TEST(ProfileJsonTest, LaysOutNestedListsAndRecords) {
  Profile profile = minimal_profile();
  // The minimal profile has no filled list or optional record, so this one supplies them to check
  // the deeper indentation and the commas between closing brackets.
  profile.libc = Libc{LibcKind::Musl, std::nullopt};
  profile.cpu.features = {"avx"};
  profile.gpus = {Gpu{"A", "NVIDIA", 8192}};
  profile.notes = {"n1", "n2"};
  const std::string pretty = profile_to_json_pretty(profile);
  EXPECT_NE(pretty.find("  \"libc\": {\n    \"kind\": \"musl\",\n    \"version\": null\n  },\n"),
            std::string::npos);
  // The features are the last member of the CPU record, so no comma follows their closing bracket.
  EXPECT_NE(pretty.find("    \"features\": [\n      \"avx\"\n    ]\n  },\n"), std::string::npos);
  EXPECT_NE(pretty.find("  \"gpus\": [\n    {\n      \"name\": \"A\",\n      \"vendor\": \"NVIDIA\",\n"
                        "      \"vram_mb\": 8192\n    }\n  ],\n"),
            std::string::npos);
  EXPECT_TRUE(pretty.ends_with("  \"notes\": [\n    \"n1\",\n    \"n2\"\n  ]\n}"));
  EXPECT_NE(profile_to_json(profile).find(R"("libc":{"kind":"musl","version":null})"), std::string::npos);
}

TEST(ProfileJsonTest, WritesValuesExactly) {
  Profile profile = minimal_profile();
  profile.os_name =
      "q\"b\\t\tc\x01"
      "\u00e9/\x7f";
  profile.windows_build = 0;
  profile.session = DesktopSession::None;
  // The largest 64-bit number needs every digit kept; passing it through a double, with its 53
  // bits of precision, would alter it.
  profile.gpus = {Gpu{"G", std::nullopt, std::numeric_limits<std::uint64_t>::max()}};
  const std::string compact = profile_to_json(profile);
  EXPECT_NE(compact.find(R"("os_name":"q\"b\\t\tc\u0001)"
                         "\u00e9/\x7f\""),
            std::string::npos)
      << compact;
  EXPECT_NE(compact.find(R"("windows_build":0,)"), std::string::npos);
  EXPECT_NE(compact.find(R"("session":"none")"), std::string::npos);
  EXPECT_NE(compact.find(R"("vram_mb":18446744073709551615})"), std::string::npos);
}

TEST(ProfileJsonTest, ReadsBackWhatItWrites) {
  for (const Profile& profile : {minimal_profile(), full_profile()}) {
    const std::string compact = profile_to_json(profile);
    auto read = profile_from_json(compact);
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(*read, profile);
    // Writing the result again guards against a difference that comparing the two profiles might
    // not show.
    EXPECT_EQ(profile_to_json(*read), compact);
    auto from_pretty = profile_from_json(profile_to_json_pretty(profile));
    ASSERT_TRUE(from_pretty) << from_pretty.error().to_string();
    EXPECT_EQ(*from_pretty, profile);
  }
}

TEST(ProfileJsonTest, KeepsAnAbsentSessionApartFromNone) {
  auto absent = profile_from_json(kMinimalCompact);
  // The word "none" is a value of its own, while null means the session is not known to the
  // profile; merging them would lose that difference.
  auto none = profile_from_json(replaced(R"("session":null)", R"("session":"none")"));
  ASSERT_TRUE(absent && none);
  EXPECT_EQ(absent->session, std::nullopt);
  EXPECT_EQ(none->session, DesktopSession::None);
}

struct ReadRow {
  std::string_view name;
  std::string text;
};

struct AcceptRow {
  std::string_view name;
  std::string text;
  // A row that gives just a name and a text expects the minimal profile, which suits edits the
  // reader should ignore.
  Profile expected = minimal_profile();
};

class ProfileAcceptedTest : public ::testing::TestWithParam<AcceptRow> {};

TEST_P(ProfileAcceptedTest, Reads) {
  auto read = profile_from_json(GetParam().text);
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(*read, GetParam().expected);
}

Profile with_libc(Libc libc) {
  Profile profile = minimal_profile();
  profile.libc = std::move(libc);
  return profile;
}

Profile with_gpu(Gpu gpu) {
  Profile profile = minimal_profile();
  profile.gpus = {std::move(gpu)};
  return profile;
}

// Unknown keys are skipped in the profile and its nested records, even when repeated, and optional
// keys may be missing. The reader also takes an enum as an object with one key and a null value,
// and a record as an array of its values in field order.
const AcceptRow kAcceptedRows[] = {
    {"WhiteSpaceAround", " \n\t" + std::string(kMinimalCompact) + "\r\n "},
    {"UnknownKeyFirst", with_member(R"("extra":{"a":[1,{"b":null}]})")},
    {"UnknownKeyTwice", with_member(R"("extra":1,"extra":2)")},
    {"UnknownKeyInCpu", replaced(R"("cpu":{)", R"("cpu":{"cache":[1,2],)")},
    {"UnknownKeyInLibc", replaced(R"("libc":null)", R"("libc":{"x":true,"kind":"glibc","version":null})"),
     with_libc(Libc{LibcKind::Glibc, std::nullopt})},
    {"UnknownKeyInGpu",
     replaced(R"("gpus":[])", R"("gpus":[{"name":"G","x":{},"vendor":null,"vram_mb":null}])"),
     with_gpu(Gpu{"G", std::nullopt, std::nullopt})},
    {"OptionalKeysMissing", replaced(R"("os_name":null,"os_version":null,)", "")},
    {"EnumAsObject", replaced(R"("os":"windows")", R"("os":{"windows":null})")},
    {"CpuAsArray", replaced(R"({"brand":null,"physical_cores":null,"logical_cores":null,"features":[]})",
                            "[null,null,null,[]]")},
    {"ProfileAsArray",
     R"(["windows",null,null,null,null,"x64","x64",false,null,null,[],"other",null,null,)"
     R"({"brand":null,"physical_cores":null,"logical_cores":null,"features":[]},null,null,[],[]])"},
    // The outer object is the first level; 127 levels in all still read.
    {"NestedJustWithinTheLimit", with_member(R"("extra":)" + std::string(126, '[') + std::string(126, ']'))},
};

INSTANTIATE_TEST_SUITE_P(Accepted, ProfileAcceptedTest, ::testing::ValuesIn(kAcceptedRows),
                         row_name<AcceptRow>);

class ProfileRefusedTest : public ::testing::TestWithParam<ReadRow> {};

TEST_P(ProfileRefusedTest, FailsWhole) {
  // Only failure is checked, not the error text. One bad member refuses the whole profile; no
  // partly filled one is returned.
  EXPECT_FALSE(profile_from_json(GetParam().text));
}

// Several rows sit just past an accepted form. 4294967296 is one more than a 32-bit build can
// hold, and 1e3 is refused although it equals a whole number. A known key given twice fails where
// an unknown one passes, and an array may not drop its last element. The outer object plus 127
// arrays makes 128 levels, one above the deepest accepted text.
const ReadRow kRefusedRows[] = {
    {"EmulatedMissing", replaced(R"("emulated":false,)", "")},
    {"EmulatedNull", replaced(R"("emulated":false)", R"("emulated":null)")},
    {"IdLikeNull", replaced(R"("id_like":[])", R"("id_like":null)")},
    {"OsWithCapital", replaced(R"("os":"windows")", R"("os":"Windows")")},
    {"WindowsBuildTooLarge", replaced(R"("windows_build":null)", R"("windows_build":4294967296)")},
    {"RamNegative", replaced(R"("ram_mb":null)", R"("ram_mb":-1)")},
    {"RamFraction", replaced(R"("ram_mb":null)", R"("ram_mb":1.5)")},
    {"RamExponent", replaced(R"("ram_mb":null)", R"("ram_mb":1e3)")},
    {"OsTwice", with_member(R"("os":"windows")")},
    {"TrailingText", std::string(kMinimalCompact) + " x"},
    {"NotJson", "{"},
    {"TopLevelString", R"("profile")"},
    {"LibcWithoutKind", replaced(R"("libc":null)", R"("libc":{"version":"2.36"})")},
    {"GpuWithoutName", replaced(R"("gpus":[])", R"("gpus":[{"vendor":null}])")},
    {"FeaturesMissing", replaced(R"(,"features":[])", "")},
    {"CpuArrayTooShort",
     replaced(R"({"brand":null,"physical_cores":null,"logical_cores":null,"features":[]})",
              "[null,null,null]")},
    {"EnumObjectWithValue", replaced(R"("os":"windows")", R"("os":{"windows":1})")},
    {"WrongTypeForOptional", replaced(R"("os_name":null)", R"("os_name":5)")},
    {"NestedTooDeep", with_member(R"("extra":)" + std::string(127, '[') + std::string(127, ']'))},
};

INSTANTIATE_TEST_SUITE_P(Refused, ProfileRefusedTest, ::testing::ValuesIn(kRefusedRows), row_name<ReadRow>);

}  // namespace
}  // namespace vakro::probe
