/*
 * Tests how a release on the code host is assembled from little more than a repository, a tag and
 * a checksum list, and how a file is chosen from it. The tag is read from a release page address,
 * the list is parsed into digest and name pairs, and these become the assets of a release. Asset
 * names are then split into product, version, platform and package kind, and the picker ranks the
 * assets by those pieces. Each stage has a table of rows covering accepted input, boundary lengths
 * and rejected input, where an empty optional stands for rejection or no match.
 */
#include "catalog/code_host_release.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "identity/maker.h"
#include "support/named_rows.h"

namespace vakro::catalog {

// Lets GoogleTest show a readable entry when a comparison fails. It stands outside the unnamed
// namespace because argument-dependent lookup would not find it inside.
void PrintTo(const ChecksumEntry& entry, std::ostream* os) {
  *os << "{" << entry.digest << ", \"" << entry.name << "\"}";
}

namespace {

using model::PackageKind;

using rows::PrintTo;
using rows::row_name;

// Owner and name in lower case. The spelling matters, since a release address with the same
// repository in other case is expected to be refused.
constexpr std::string_view kRepo = "tandemora/lumivorn";
// A digest of valid length in upper case, used as input where the lower-case form below is the
// expected result.
const std::string kDigestUpper(64, 'A');
const std::string kDigestLower(64, 'a');

// Repeats a piece of several bytes, which the count and character constructor of std::string
// cannot do; the name length test needs it for two-byte letters.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The code-hosting address of a path under it.
std::string web(std::string_view path) {
  // The slash is added here, so paths are passed without a leading one, and an empty path gives
  // the host address with a single slash at its end.
  return fmt::format("{}/{}", identity::kCodeHostWebsite, path);
}

// ---------------------------------------------------------------------------
// Addresses

TEST(CodeHostAddresses, FollowTheServiceLayout) {
  EXPECT_EQ(code_host_web_address(), web(""));
  EXPECT_TRUE(code_host_web_address().ends_with('/'));
  EXPECT_FALSE(code_host_web_address().ends_with("//"));
  EXPECT_EQ(latest_release_url(kRepo), web("tandemora/lumivorn/releases/latest"));
  EXPECT_EQ(release_page_url(kRepo, "v1.2.3"), web("tandemora/lumivorn/releases/tag/v1.2.3"));
  // The prefix stops before the tag and ends with a slash; a download address is this prefix, the
  // tag, a slash and the file name, as the checksum list address below shows.
  EXPECT_EQ(release_download_prefix(kRepo), web("tandemora/lumivorn/releases/download/"));
  EXPECT_EQ(checksum_list_url(kRepo, "v1.2.3"),
            web("tandemora/lumivorn/releases/download/v1.2.3/SHA256SUMS.txt"));
}

// ---------------------------------------------------------------------------
// tag_from_release_url

struct TagUrlRow {
  std::string_view name;
  std::string url;
  std::optional<std::string> tag;
};

class TagFromReleaseUrlTest : public testing::TestWithParam<TagUrlRow> {};

TEST_P(TagFromReleaseUrlTest, ReadsTheTag) {
  // The address is streamed because a failure message would otherwise show only the two tags.
  EXPECT_EQ(tag_from_release_url(GetParam().url, kRepo), GetParam().tag) << GetParam().url;
}

// Must be defined before the rows that use it: non-local objects that need run-time initialisation
// are set up in order of definition within one source file.
const std::string kPage = web("tandemora/lumivorn/releases/tag/");

// A tag has 1 to 64 bytes, so 64 letters pass while 65 or none fail. The accepted bytes shown are
// letters, digits, plus, minus, dot and underscore; a percent escape is refused, not decoded.
// Nothing may follow the tag, neither a slash nor a query or fragment. The repository has to match
// completely and in the same case: lumivornx begins with the right name but fails.
const TagUrlRow kTagUrlRows[] = {
    {"Plain", kPage + "v1.2.3", "v1.2.3"},
    {"EveryAllowedByte", kPage + "Az09+-._", "Az09+-._"},
    {"SixtyFourBytes", kPage + std::string(64, 't'), std::string(64, 't')},
    {"EmptyTag", kPage, std::nullopt},
    {"SixtyFiveBytes", kPage + std::string(65, 't'), std::nullopt},
    {"TrailingSlash", kPage + "v1.2.3/", std::nullopt},
    {"Query", kPage + "v1.2.3?x", std::nullopt},
    {"Fragment", kPage + "v1.2.3#x", std::nullopt},
    {"PercentEscape", kPage + "v1.2.3%2F", std::nullopt},
    {"NonAscii", kPage + "v1.2.3\xC3\xA9", std::nullopt},
    {"RepositoryInOtherCase", web("Tandemora/Lumivorn/releases/tag/v1.2.3"), std::nullopt},
    {"OtherRepository", web("tandemora/other/releases/tag/v1.2.3"), std::nullopt},
    {"RepositoryPrefixOnly", web("tandemora/lumivornx/releases/tag/v1.2.3"), std::nullopt},
    {"LatestPageItself", web("tandemora/lumivorn/releases/latest"), std::nullopt},
    {"OtherHost", "https://elsewhere.example/tandemora/lumivorn/releases/tag/v1.2.3", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Rows, TagFromReleaseUrlTest, testing::ValuesIn(kTagUrlRows), row_name<TagUrlRow>);

// ---------------------------------------------------------------------------
// parse_checksum_list

struct ChecksumLineRow {
  std::string_view name;
  std::string line;
  std::optional<ChecksumEntry> entry;  // none: the line is skipped
};

class ChecksumLineTest : public testing::TestWithParam<ChecksumLineRow> {};

// Feeds one line as a whole list. A malformed line is dropped without an error, so the sign of
// rejection is an empty result.
TEST_P(ChecksumLineTest, KeepsOnlyWellFormedLines) {
  const std::vector<ChecksumEntry> entries = parse_checksum_list(GetParam().line);
  if (!GetParam().entry) {
    EXPECT_TRUE(entries.empty());
    return;
  }
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], *GetParam().entry);
}

// The digest is lower-cased and must have exactly 64 hex digits; the mixed-case row is 22
// characters plus 42 zeros. White space is trimmed at both ends, including Unicode spaces such as
// U+3000 and U+00A0, and any run of it separates digest and name. Spaces within the name stay, and
// leading stars are removed, even two of them. A name with a path separator or a leading dot drops
// the line, as does a digest with no name after it.
const ChecksumLineRow kChecksumLineRows[] = {
    {"UpperCaseDigestBinaryMarkCrLf", kDigestUpper + "  *setup.msi\r\n",
     ChecksumEntry{kDigestLower, "setup.msi"}},
    {"MixedCaseHex", "0123456789abcdefABCDEF" + std::string(42, '0') + " a.msi",
     ChecksumEntry{"0123456789abcdefabcdef" + std::string(42, '0'), "a.msi"}},
    {"SeveralBinaryMarks", kDigestLower + " **a.msi", ChecksumEntry{kDigestLower, "a.msi"}},
    {"TabSeparator", kDigestLower + "\ta.msi", ChecksumEntry{kDigestLower, "a.msi"}},
    {"UnicodeWhiteSpaceAroundAndBetween", "\u3000" + kDigestLower + "\u2003a.msi\u00A0",
     ChecksumEntry{kDigestLower, "a.msi"}},
    {"SpaceInsideName", kDigestLower + "  My Setup.msi", ChecksumEntry{kDigestLower, "My Setup.msi"}},
    {"SixtyThreeDigits", std::string(63, 'a') + "  setup.msi", std::nullopt},
    {"SixtyFiveDigits", std::string(65, 'a') + "  setup.msi", std::nullopt},
    {"NonHexDigit", std::string(63, 'a') + "g  setup.msi", std::nullopt},
    {"ParentPath", kDigestLower + "  ../x.msi", std::nullopt},
    {"SubFolder", kDigestLower + "  dir/x.msi", std::nullopt},
    {"HiddenName", kDigestLower + "  .hidden", std::nullopt},
    {"DigestAlone", kDigestLower, std::nullopt},
    {"MarkWithoutName", kDigestLower + "  *", std::nullopt},
    {"Comment", "# " + kDigestLower + "  a.msi", std::nullopt},
    {"Blank", "   ", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Rows, ChecksumLineTest, testing::ValuesIn(kChecksumLineRows),
                         row_name<ChecksumLineRow>);

// Five lines give three entries: the blank line and the garbage line vanish without ending the
// parse, the repeated one.msi is kept, and the last line counts although it has no line end.
TEST(ParseChecksumList, KeepsLineOrderAndDuplicatesAcrossLineEnds) {
  const std::string digest_b(64, 'b');
  const std::string text = kDigestLower + "  one.msi\r\n" + "\n" + "garbage\n" + digest_b + "  two.zip\n" +
                           kDigestLower + "  one.msi";  // no final line end
  const std::vector<ChecksumEntry> expected{
      {kDigestLower, "one.msi"},
      {digest_b, "two.zip"},
      {kDigestLower, "one.msi"},
  };
  EXPECT_EQ(parse_checksum_list(text), expected);
  EXPECT_TRUE(parse_checksum_list("").empty());
}

// ---------------------------------------------------------------------------
// is_safe_file_name

struct SafeNameRow {
  std::string_view name;
  std::string file_name;
  bool safe;
};

class SafeFileNameTest : public testing::TestWithParam<SafeNameRow> {};

TEST_P(SafeFileNameTest, Judges) {
  EXPECT_EQ(is_safe_file_name(GetParam().file_name), GetParam().safe);
}

// The limit is 200 bytes, not characters: 196 letters plus .msi fit, while one letter plus 100
// two-byte letters make 201 and fail. U+0085 and U+009F are refused as control characters, but the
// next code point, U+00A0, passes. A device name counts up to the dot in any case, so nul.msi and
// Com1.zip fail while console.msi passes. U+202E would display the tail isl.exe reversed, as
// exe.lsi. The Nul row gives its length because a C string would end there, and some literals are
// split because b would extend the hex escape.
const SafeNameRow kSafeNameRows[] = {
    {"Plain", "setup.msi", true},
    {"TwoHundredBytes", std::string(196, 'a') + ".msi", true},
    {"SpaceAndPunctuation", "My App (x64) v1,2 & more!.msi", true},
    {"NonAsciiLetters", "\xD8\xA8\xD8\xB1\xD9\x86\xD8\xA7\xD9\x85\xD8\xAC-\xC3\xA9t\xC3\xA9.msi", true},
    {"DotInside", "a.b.c", true},
    {"Empty", "", false},
    {"TwoHundredOneBytes", std::string(197, 'a') + ".msi", false},
    {"TwoHundredOneBytesOfTwoByteLetters", "a" + repeated("\xC3\xA9", 100), false},
    {"LeadingDot", ".hidden", false},
    {"Dot", ".", false},
    {"DotDot", "..", false},
    {"Pipe", "a|b", false},
    {"Colon", "c:x", false},
    {"Tab", "a\tb", false},
    {"Nul", std::string("a\0b", 3), false},
    {"Delete",
     "a\x7F"
     "b",
     false},
    {"C1Control",
     "a\xC2\x85"
     "b",
     false},
    {"LastC1Control",
     "a\xC2\x9F"
     "b",
     false},
    {"NoBreakSpaceAfterC1",
     "a\xC2\xA0"
     "b",
     true},
    {"DoubleQuote", "a\"b", false},
    {"Star", "a*b", false},
    {"Slash", "a/b", false},
    {"Backslash", "a\\b", false},
    {"LessThan", "a<b", false},
    {"GreaterThan", "a>b", false},
    {"Question", "a?b", false},
    {"IllFormedUtf8",
     "a\xC3"
     "b",
     false},
    {"DeviceNamePrefix", "console.msi", true},
    {"WindowsDeviceName", "nul.msi", false},
    {"WindowsDeviceNameInMixedCase", "Com1.zip", false},
    {"TrailingDot", "setup.msi.", false},
    {"BidiOverride", "photo\u202Eisl.exe", false},
};

INSTANTIATE_TEST_SUITE_P(Rows, SafeFileNameTest, testing::ValuesIn(kSafeNameRows), row_name<SafeNameRow>);

TEST(LowerCaseSha256, AcceptsOnlySixtyFourHexDigits) {
  // Valid digits come back in lower case, so digests from different sources can be compared as
  // plain strings. Wrong input gives an empty optional, not a shortened or padded digest.
  EXPECT_EQ(lower_case_sha256(kDigestUpper), kDigestLower);
  EXPECT_EQ(lower_case_sha256(std::string(63, 'a')), std::nullopt);
  EXPECT_EQ(lower_case_sha256(std::string(65, 'a')), std::nullopt);
  EXPECT_EQ(lower_case_sha256(std::string(63, 'a') + "g"), std::nullopt);
  EXPECT_EQ(lower_case_sha256(""), std::nullopt);
}

// ---------------------------------------------------------------------------
// release_from_github_assets and version_text

TEST(ReleaseFromGithubAssets, OneAssetPerEntryThenTheChecksumList) {
  const std::string digest_b(64, 'b');
  const std::vector<ChecksumEntry> entries{{kDigestLower, "app-1.2.0-windows-x64.msi"},
                                           {digest_b, "notes.txt"}};
  // Order matters in the result: listed files first, in list order, then the checksum list itself.
  // The entry for notes.txt shows that files which are not packages are carried along too.
  const Release release = release_from_github_assets(kRepo, "v1.2.0", entries);

  EXPECT_EQ(release.tag, "v1.2.0");
  EXPECT_EQ(release.name, "v1.2.0");
  ASSERT_TRUE(release.version.has_value());
  // The version drops the v of the tag, while tag and name keep it.
  EXPECT_EQ(release.version->to_string(), "1.2.0");
  EXPECT_EQ(version_text(release), "1.2.0");
  EXPECT_EQ(release.published_at, std::nullopt);
  EXPECT_EQ(release.html_url, release_page_url(kRepo, "v1.2.0"));
  EXPECT_EQ(release.notes, "");
  EXPECT_FALSE(release.prerelease);
  // Sizes are 0 because a checksum list holds only digests and names. The list's own asset has no
  // digest, since none of the entries describes it.
  const std::vector<Asset> expected{
      {"app-1.2.0-windows-x64.msi", 0,
       web("tandemora/lumivorn/releases/download/v1.2.0/app-1.2.0-windows-x64.msi"), kDigestLower},
      {"notes.txt", 0, web("tandemora/lumivorn/releases/download/v1.2.0/notes.txt"), digest_b},
      {"SHA256SUMS.txt", 0, checksum_list_url(kRepo, "v1.2.0"), std::nullopt},
  };
  EXPECT_EQ(release.assets, expected);
}

TEST(ReleaseFromGithubAssets, WithoutEntriesOrVersionStillNamesTheList) {
  const Release release = release_from_github_assets(kRepo, "nightly", {});
  EXPECT_EQ(release.version, std::nullopt);
  // A tag that does not read as a version leaves the version empty, and the text falls back to the
  // tag itself.
  EXPECT_EQ(version_text(release), "nightly");
  // Even with no entries the release has one asset, so code reading it cannot take a non-empty
  // asset list as proof that a package exists.
  ASSERT_EQ(release.assets.size(), 1u);
  EXPECT_EQ(release.assets[0].name, "SHA256SUMS.txt");
  EXPECT_EQ(release.assets[0].sha256, std::nullopt);
}

// ---------------------------------------------------------------------------
// parse_asset_name

struct AssetNameRow {
  // The row's label; the name being parsed is file_name.
  std::string_view name;
  std::string file_name;
  std::vector<std::string> prefixes;
  std::optional<ParsedAssetName> parsed;
};

class ParseAssetNameTest : public testing::TestWithParam<AssetNameRow> {};

TEST_P(ParseAssetNameTest, ReadsThePieces) {
  EXPECT_EQ(parse_asset_name(GetParam().file_name, GetParam().prefixes), GetParam().parsed);
}

const std::vector<std::string> kDaduded{"daduded"};

// A name is prefix, version, two platform pieces and a package suffix. The platform is taken from
// the end, so 2.1.0-beta.2-windows-x64 splits into version 2.1.0-beta.2 and platform windows-x64.
// Suffixes are case-sensitive, and a zip counts only with -portable before it. With prefix
// daduded, daduded-pro-1.0.0 would have version pro-1.0.0, which is unreadable, so the next prefix
// is tried. Too few pieces is different: after daduded-setup-1.0.0-windows only x64 is left, and
// the search ends without trying daduded-setup.
const AssetNameRow kAssetNameRows[] = {
    {"Msi", "daduded-2.1.0-windows-x64.msi", kDaduded,
     ParsedAssetName{"daduded", "2.1.0", "windows-x64", PackageKind::Msi}},
    {"PreReleaseVersionWithDashes", "daduded-2.1.0-beta.2-windows-x64.msi", kDaduded,
     ParsedAssetName{"daduded", "2.1.0-beta.2", "windows-x64", PackageKind::Msi}},
    {"AppImage", "daduded-1.0.0-linux-x86_64.AppImage", kDaduded,
     ParsedAssetName{"daduded", "1.0.0", "linux-x86_64", PackageKind::AppImage}},
    {"PortableZip", "daduded-1.0.0-windows-x64-portable.zip", kDaduded,
     ParsedAssetName{"daduded", "1.0.0", "windows-x64", PackageKind::PortableZip}},
    {"TarGz", "daduded-1.0.0-linux-x86_64.tar.gz", kDaduded,
     ParsedAssetName{"daduded", "1.0.0", "linux-x86_64", PackageKind::TarGz}},
    {"Flatpak", "daduded-1.0.0-linux-x86_64.flatpak", kDaduded,
     ParsedAssetName{"daduded", "1.0.0", "linux-x86_64", PackageKind::Flatpak}},
    {"LaterPrefixAfterBadVersion",
     "daduded-pro-1.0.0-windows-x64.msi",
     {"daduded", "daduded-pro"},
     ParsedAssetName{"daduded-pro", "1.0.0", "windows-x64", PackageKind::Msi}},
    {"UpperCaseSuffix", "daduded-1.0.0-windows-x64.MSI", kDaduded, std::nullopt},
    {"PlainZip", "daduded-1.0.0-windows-x64.zip", kDaduded, std::nullopt},
    {"VersionWithV", "daduded-v1.0.0-windows-x64.msi", kDaduded, std::nullopt},
    {"VersionNotReadable", "daduded-1.x-windows-x64.msi", kDaduded, std::nullopt},
    {"EmptyVersion", "daduded--windows-x64.msi", kDaduded, std::nullopt},
    {"OtherProduct", "raded-1.0.0-windows-x64.msi", kDaduded, std::nullopt},
    {"PrefixWithoutDash", "dadudedx-1.0.0-windows-x64.msi", kDaduded, std::nullopt},
    {"StemIsThePrefix", "daduded.msi", kDaduded, std::nullopt},
    {"NoPrefixes", "daduded-1.0.0-windows-x64.msi", {}, std::nullopt},
    // Too few pieces ends the search: the later prefix would have read it.
    {"TooFewPiecesStopsTheSearch",
     "daduded-setup-1.0.0-windows-x64.msi",
     {"daduded-setup-1.0.0-windows", "daduded-setup"},
     std::nullopt},
    {"TooFewPieces", "daduded-setup.msi", kDaduded, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Rows, ParseAssetNameTest, testing::ValuesIn(kAssetNameRows), row_name<AssetNameRow>);

// ---------------------------------------------------------------------------
// pick_platform_asset

struct PickRow {
  std::string_view name;
  std::vector<std::string> asset_names;  // in release order
  PlatformOs os;
  PlatformArch arch;
  // Wanted package kinds, most preferred first; an empty list means nothing can be chosen.
  std::vector<PackageKind> kinds;
  std::optional<std::size_t> chosen;  // index into asset_names
};

class PickPlatformAssetTest : public testing::TestWithParam<PickRow> {};

TEST_P(PickPlatformAssetTest, ChoosesByKindThenTokenThenAssetOrder) {
  const PickRow& row = GetParam();
  Release release;
  // The address is made from the name so that assets differ in more than one field and the
  // comparison with the expected asset is by full value.
  for (const std::string& name : row.asset_names)
    release.assets.push_back({name, 1, "https://x.example/" + name, {}});
  const auto picked = pick_platform_asset(release, kDaduded, row.os, row.arch, row.kinds);
  if (!row.chosen) {
    EXPECT_EQ(picked, std::nullopt);
    return;
  }
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(picked->first, release.assets[*row.chosen]);
  // The returned kind must agree with what the chosen name parses to. Dereferencing the parse
  // result relies on the picker returning only assets whose names parse with this prefix.
  EXPECT_EQ(picked->second, parse_asset_name(picked->first.name, kDaduded)->kind);
}

// The usual preference on the Windows rows: an installer of a less suitable architecture still
// wins over a portable zip.
const std::vector<PackageKind> kMsiThenZip{PackageKind::Msi, PackageKind::PortableZip};

// Kind is decided first: for x64 with MSI preferred, the x86 MSI at index 1 beats the x64 zip at
// index 0. Within a kind the architecture order decides, and only then the place in the release,
// so 1.0.0 listed before 1.1.0 is chosen; versions are not compared. Windows ARM64 takes x64
// before x86, but x86 does not accept x64. macOS tries aarch64 first even when asked for x64.
// Linux x86 and Windows RISC-V match nothing, although a file named linux-x86 is present. Platform
// tokens are case-sensitive.
const PickRow kPickRows[] = {
    {"KindBeatsToken",
     {"daduded-1.0.0-windows-x64-portable.zip", "daduded-1.0.0-windows-x86.msi"},
     PlatformOs::Windows,
     PlatformArch::X64,
     kMsiThenZip,
     1},
    {"TokenBeatsAssetOrder",
     {"daduded-1.0.0-windows-x86.msi", "daduded-1.0.0-windows-x64.msi"},
     PlatformOs::Windows,
     PlatformArch::X64,
     kMsiThenZip,
     1},
    {"FirstAssetOfSameKindAndToken",
     {"readme.txt", "daduded-1.0.0-windows-x64.msi", "daduded-1.1.0-windows-x64.msi"},
     PlatformOs::Windows,
     PlatformArch::X64,
     kMsiThenZip,
     1},
    {"SecondKindWhenFirstMissing",
     {"daduded-1.0.0-linux-x86_64.deb", "daduded-1.0.0-windows-x64-portable.zip"},
     PlatformOs::Windows,
     PlatformArch::X64,
     kMsiThenZip,
     1},
    {"Arm64FallsBackToX64",
     {"daduded-1.0.0-windows-x86.msi", "daduded-1.0.0-windows-x64.msi"},
     PlatformOs::Windows,
     PlatformArch::Arm64,
     kMsiThenZip,
     1},
    {"X86NeverTakesX64",
     {"daduded-1.0.0-windows-x64.msi"},
     PlatformOs::Windows,
     PlatformArch::X86,
     kMsiThenZip,
     std::nullopt},
    {"MacAarch64BeforeX86_64",
     {"daduded-1.0.0-macos-x86_64.dmg", "daduded-1.0.0-macos-aarch64.dmg"},
     PlatformOs::MacOs,
     PlatformArch::X64,
     {PackageKind::Dmg},
     1},
    {"LinuxArm64",
     {"daduded-1.0.0-linux-x86_64.deb", "daduded-1.0.0-linux-aarch64.deb"},
     PlatformOs::Linux,
     PlatformArch::Arm64,
     {PackageKind::Deb},
     1},
    {"FreeBsdX64",
     {"daduded-1.0.0-freebsd-x86_64.tar.gz"},
     PlatformOs::FreeBsd,
     PlatformArch::X64,
     {PackageKind::TarGz},
     0},
    {"LinuxX86HasNoTokens",
     {"daduded-1.0.0-linux-x86_64.deb", "daduded-1.0.0-linux-x86.deb"},
     PlatformOs::Linux,
     PlatformArch::X86,
     {PackageKind::Deb},
     std::nullopt},
    {"WindowsRiscV64HasNoTokens",
     {"daduded-1.0.0-windows-x64.msi"},
     PlatformOs::Windows,
     PlatformArch::RiscV64,
     kMsiThenZip,
     std::nullopt},
    {"NoPreferredKinds",
     {"daduded-1.0.0-windows-x64.msi"},
     PlatformOs::Windows,
     PlatformArch::X64,
     {},
     std::nullopt},
    {"TokenIsExact",
     {"daduded-1.0.0-Windows-x64.msi"},
     PlatformOs::Windows,
     PlatformArch::X64,
     kMsiThenZip,
     std::nullopt},
    {"NoAssets", {}, PlatformOs::Windows, PlatformArch::X64, kMsiThenZip, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Rows, PickPlatformAssetTest, testing::ValuesIn(kPickRows), row_name<PickRow>);

}  // namespace
}  // namespace vakro::catalog
