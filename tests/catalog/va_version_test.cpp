/*
 * Checks how versions are read, written, ordered and displayed, and which update state follows
 * from an installed version and a release offer. Most of it is table-driven: a row holds a name,
 * an input and the expected result, and a parameterized fixture runs the same body once per row.
 * An empty optional as expectation means that the function must give no result. Precedence tests
 * get their values through strict(), which reads text, while the state rows are built field by
 * field with version(). The last tests pin the launcher's own build version and banner, which have
 * to change together with the configured version.
 */
#include "catalog/va_version.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/named_rows.h"

namespace vakro::catalog {

// Readable failure messages instead of byte dumps.
void PrintTo(const SemanticVersion& version, std::ostream* os) {
  *os << version.to_string();
}
// Stays outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, which does not search unnamed namespaces. It prints the enumerator's number, so a
// failure has to be read against the order in which UpdateState declares its values.
void PrintTo(UpdateState state, std::ostream* os) {
  *os << "UpdateState(" << static_cast<int>(state) << ")";
}

namespace {

using rows::PrintTo;
using rows::row_name;

// "1.0.0-aaa…" of exactly `total_bytes` bytes: one long alphanumeric identifier.
std::string tag_of_length(std::size_t total_bytes) {
  // The prefix takes 6 bytes, so total_bytes must be at least 7 to leave an identifier. Below 6
  // the unsigned subtraction would wrap to a huge length. A total of 64 gives the prefix and 58
  // letters.
  const std::string prefix = "1.0.0-";
  return prefix + std::string(total_bytes - prefix.size(), 'a');
}

// Fills the fields directly, without the parser and without any check, so a test can also build
// values that no tag text yields, such as numeric pre-release ids with leading zeros. The lists
// are taken by value and moved into place.
SemanticVersion version(std::uint64_t major, std::uint64_t minor, std::uint64_t patch,
                        std::vector<std::string> pre_release = {}, std::vector<std::string> build = {}) {
  return SemanticVersion{major, minor, patch, std::move(pre_release), std::move(build)};
}

// ---------------------------------------------------------------------------
// parse_version_tag

struct TagRow {
  std::string_view name;
  // Owns its text because some rows compute it with tag_of_length; a string_view would be left
  // pointing at a destroyed temporary.
  std::string input;
  std::optional<std::string> canonical;  // none: the tag must not read
};

class ParseVersionTagTest : public testing::TestWithParam<TagRow> {};

// A readable tag is compared through its canonical text, not field by field, so one row checks the
// numbers, the identifiers and to_string together.
TEST_P(ParseVersionTagTest, ReadsTag) {
  const TagRow& row = GetParam();
  const std::optional<SemanticVersion> parsed = parse_version_tag(row.input);
  // The early return is needed as well as the check: the lines below dereference row.canonical,
  // which holds nothing for these rows.
  if (!row.canonical) {
    EXPECT_EQ(parsed, std::nullopt) << "input: \"" << row.input << "\"";
    return;
  }
  // ASSERT, not EXPECT, because the next line dereferences parsed and must not run when it is
  // empty.
  ASSERT_TRUE(parsed.has_value()) << "input: \"" << row.input << "\"";
  EXPECT_EQ(parsed->to_string(), *row.canonical);
}

// In the tilde rows the expected text drops everything from the first hyphen on, and then the
// tilde turns into a hyphen. For "2.0~beta1-3" that leaves "2.0~beta1", then "2.0-beta1", and the
// missing patch becomes 0: "2.0.0-beta1". In "1.2.3-beta~2" the tilde stands behind the hyphen, so
// it goes with the cut and "1.2.3" remains. Without a tilde nothing is cut. The largest major is
// 2^64 - 1; one more must be refused, not wrapped to 0.
const TagRow kParseVersionTagRows[] = {
    {"Plain", "1.2.3", "1.2.3"},
    {"SpacesAroundLowerV", "  v1.2.3 \t", "1.2.3"},
    {"UnicodeWhiteSpaceAround", "\u3000v1.2.3\u00A0\u2029", "1.2.3"},
    {"UpperV", "V1.2.3", "1.2.3"},
    {"PreReleaseAndBuildKeepCase", "v1.0.0-RC.1+Build.7", "1.0.0-RC.1+Build.7"},
    // Malformed: only one "v" is dropped, and nothing may stand between it and the number.
    {"DoubleV", "vv1.2.3", std::nullopt},
    {"SpaceAfterV", "v 1.2.3", std::nullopt},
    {"FourNumbers", "1.2.3.4", std::nullopt},
    {"Empty", "", std::nullopt},
    {"WhiteSpaceOnly", " \t\n\u00A0", std::nullopt},
    {"OnlyV", "v", std::nullopt},
    {"SpacesAroundOnlyV", "  v  ", std::nullopt},
    // The 64-byte bound counts what is left after trimming and dropping "v".
    {"SixtyFourBytes", tag_of_length(64), tag_of_length(64)},
    {"SixtyFiveBytes", tag_of_length(65), std::nullopt},
    {"VPlusSixtyFourBytes", "v" + tag_of_length(64), tag_of_length(64)},
    {"SpacesPlusSixtyFourBytes", "   " + tag_of_length(64) + "   ", tag_of_length(64)},
    {"VPlusSixtyFiveBytes", "v" + tag_of_length(65), std::nullopt},
    // Tilde form.
    {"TildePreRelease", "1.2.3~rc.1", "1.2.3-rc.1"},
    {"TildeCutAtFirstHyphen", "1.2.3-beta~2", "1.2.3"},
    {"TildeTwoNumbersWithRevision", "2.0~beta1-3", "2.0.0-beta1"},
    {"TildeInBuild", "1.0.0+build~7", "1.0.0+build-7"},
    {"HyphenWithoutTildeKept", "1.2.3-beta-2", "1.2.3-beta-2"},
    // Two-number form.
    {"TwoNumbers", "1.2", "1.2.0"},
    {"TwoNumbersWithV", "v1.2", "1.2.0"},
    {"TwoNumbersPreRelease", "1.2-rc1", "1.2.0-rc1"},
    {"TwoNumbersBuild", "1.2+7", "1.2.0+7"},
    {"TwoNumbersLetter", "1.2.x", std::nullopt},
    {"OneNumber", "1", std::nullopt},
    {"TwoNumbersEmptyPreRelease", "1.2-", std::nullopt},
    {"TwoNumbersMissingMajor", ".2", std::nullopt},
    {"TwoNumbersLeadingZero", "01.2", std::nullopt},
    // Range of the numbers.
    {"LargestMajor", "18446744073709551615.0.0", "18446744073709551615.0.0"},
    {"MajorOverflows", "18446744073709551616.0.0", std::nullopt},
    {"TwoNumbersMajorOverflows", "18446744073709551616.2", std::nullopt},
    // Leading zeros: forbidden in numeric pre-release ids, allowed in build ids.
    {"LeadingZeroPreReleaseId", "1.0.0-01", std::nullopt},
    {"LeadingZeroBuildId", "1.0.0+01", "1.0.0+01"},
    {"LeadingZeroCore", "1.02.3", std::nullopt},
};

// GoogleTest requires the names within one suite to be unique and made of letters, digits and
// underscores, which is why the rows have names such as "SpaceAfterV" and do not use the input
// text.
INSTANTIATE_TEST_SUITE_P(Tags, ParseVersionTagTest, testing::ValuesIn(kParseVersionTagRows),
                         row_name<TagRow>);

// ---------------------------------------------------------------------------
// parse_semantic_version: the strict form accepts none of the lenient extras.

struct StrictRow {
  std::string_view name;
  // A view is enough here, since the rows are string literals that live as long as the program.
  std::string_view input;
};

class StrictRejectsTest : public testing::TestWithParam<StrictRow> {};

// Only refusals are tested here. StrictTextRoundTrips covers the texts that the strict reading
// must accept.
TEST_P(StrictRejectsTest, DoesNotRead) {
  EXPECT_EQ(parse_semantic_version(GetParam().input), std::nullopt)
      << "input: \"" << GetParam().input << "\"";
}

// The first group matters for the difference between the two parsers: parse_version_tag reads
// "1.2" as 1.2.0 and a tilde as the start of a pre-release, while the strict parser has to refuse
// both. A change that shares code between them must keep these rows failing to read.
const StrictRow kStrictRejectsRows[] = {
    // What only the lenient reading accepts.
    {"LeadingV", "v1.2.3"},
    {"SurroundingSpace", " 1.2.3 "},
    {"TwoNumbers", "1.2"},
    {"Tilde", "1.2.3~rc1"},
    // Malformed in any reading.
    {"EmptyPreReleaseId", "1.0.0-rc..1"},
    {"EmptyBuild", "1.0.0+"},
    {"UnderscoreInId", "1.0.0-rc_1"},
    {"SecondPlus", "1.0.0+a+b"},
    {"NonAsciiId", "1.0.0-\u00E9"},
    {"SignedNumber", "+1.2.3"},
};

INSTANTIATE_TEST_SUITE_P(Strict, StrictRejectsTest, testing::ValuesIn(kStrictRejectsRows),
                         row_name<StrictRow>);

// ---------------------------------------------------------------------------
// Canonical text

TEST(SemanticVersionText, FieldsGiveCanonicalText) {
  // The build id "007" keeps its zeros because build identifiers are plain text. Identifiers are
  // joined with dots, the pre-release list after a hyphen and the build list after a plus.
  const SemanticVersion v = version(1, 2, 3, {"rc", "1"}, {"Build", "007"});
  EXPECT_EQ(v.to_string(), "1.2.3-rc.1+Build.007");
  // The brackets show that formatting yields the same text as to_string with nothing added around
  // it.
  EXPECT_EQ(fmt::format("[{}]", v), "[1.2.3-rc.1+Build.007]");
  EXPECT_EQ(version(0, 0, 0).to_string(), "0.0.0");
  // An empty pre-release list must leave no stray hyphen in front of the plus.
  EXPECT_EQ(version(4, 5, 6, {}, {"sha", "5114f85"}).to_string(), "4.5.6+sha.5114f85");
}

// Reading and writing have to be exact inverses for canonical text, including letter case and
// hyphens within identifiers. In "1.0.0+0.build.1-rc.10000aaa-kk-0.1" the plus comes first, so the
// later hyphens belong to the build part and there is no pre-release.
TEST(SemanticVersionText, StrictTextRoundTrips) {
  for (const std::string_view text : {
           "0.0.0",
           "1.2.3",
           "10.20.30",
           "1.0.0-alpha",
           "1.0.0-Alpha.Beta.RC",
           "1.0.0-0.3.7",
           "1.0.0-x.7.z.92",
           "1.0.0-x-y-z.--",
           "1.0.0+20130313144700",
           "1.0.0-beta+exp.sha.5114f85",
           "1.0.0+21AF26D3----117B344092BD",
           "1.0.0+0.build.1-rc.10000aaa-kk-0.1",
           "18446744073709551615.18446744073709551615.18446744073709551615",
       }) {
    const std::optional<SemanticVersion> parsed = parse_semantic_version(text);
    // Ends the whole test at the first text that does not read, so the texts after it are not
    // tried in that run.
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(parsed->to_string(), text);
  }
}

// ---------------------------------------------------------------------------
// Precedence

SemanticVersion strict(std::string_view text) {
  // GoogleTest allows ASSERT macros only in functions that return void, so this helper records a
  // failure with EXPECT and then returns a default version. The calling test goes on, but is
  // already marked as failed.
  const std::optional<SemanticVersion> parsed = parse_semantic_version(text);
  EXPECT_TRUE(parsed.has_value()) << "test data does not read: " << text;
  return parsed.value_or(SemanticVersion{});
}

TEST(VersionPrecedence, PreReleaseChainAscends) {
  // Listed from lowest to highest. A longer list beats its own prefix (alpha, alpha.1), a numeric
  // id is below an alphanumeric one (alpha.1, alpha.beta), numbers compare by value (beta.2,
  // beta.11), and the release stands above all its pre-releases. A new text must go in at its
  // right place, as position alone decides what is expected.
  const std::vector<std::string_view> chain = {
      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
      "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
  };
  // Every pair, not only neighbours, so the order is also transitive.
  for (std::size_t lower = 0; lower < chain.size(); ++lower) {
    // Starting at lower + 1 keeps a version from being compared with itself; eight texts give 28
    // pairs.
    for (std::size_t higher = lower + 1; higher < chain.size(); ++higher) {
      const SemanticVersion older = strict(chain[lower]);
      const SemanticVersion newer = strict(chain[higher]);
      EXPECT_TRUE(version_is_newer(newer, older)) << chain[higher] << " over " << chain[lower];
      EXPECT_FALSE(version_is_newer(older, newer)) << chain[lower] << " over " << chain[higher];
    }
  }
}

struct OrderRow {
  std::string_view name;
  std::string_view older;
  std::string_view newer;
};

class VersionOrderTest : public testing::TestWithParam<OrderRow> {};

// Asks both functions in both directions, so version_is_newer and compare_precedence cannot drift
// apart, and an order that calls each side newer than the other would fail.
TEST_P(VersionOrderTest, NewerOneWayOnly) {
  const SemanticVersion older = strict(GetParam().older);
  const SemanticVersion newer = strict(GetParam().newer);
  EXPECT_TRUE(version_is_newer(newer, older));
  EXPECT_FALSE(version_is_newer(older, newer));
  EXPECT_EQ(compare_precedence(older, newer), std::strong_ordering::less);
  EXPECT_EQ(compare_precedence(newer, older), std::strong_ordering::greater);
}

// Alphanumeric ids compare by byte value: "Beta" is below "alpha" because 'B' is 0x42 and 'a' is
// 0x61, and "a-b" is below "a0" because the hyphen is 0x2D and '0' is 0x30. The long numeric ids
// exceed 64 bits, whose largest value has twenty digits, so their order cannot rest on conversion
// to std::uint64_t.
const OrderRow kVersionOrderRows[] = {
    {"MajorNumerically", "9.0.0", "10.0.0"},
    {"MinorNumerically", "1.9.0", "1.10.0"},
    {"PatchNumerically", "1.0.9", "1.0.10"},
    {"MajorOverPreRelease", "1.9.9", "2.0.0-alpha"},
    {"NumericIdByValue", "1.0.0-alpha.9", "1.0.0-alpha.10"},
    {"NumericBelowAlphanumeric", "1.0.0-999", "1.0.0-a"},
    {"AlphanumericByteOrder", "1.0.0-Beta", "1.0.0-alpha"},
    {"HyphenBelowDigitInAlphanumeric", "1.0.0-a-b", "1.0.0-a0"},
    {"LongerListHigher", "1.0.0-rc", "1.0.0-rc.0"},
    {"TwentyOneDigitsOverTwenty", "1.0.0-99999999999999999999", "1.0.0-100000000000000000000"},
    {"LongNumericSameLength", "1.0.0-123456789012345678901234567890", "1.0.0-123456789012345678901234567891"},
    {"LongNumericLonger", "1.0.0-99999999999999999999999999999", "1.0.0-100000000000000000000000000000"},
};

INSTANTIATE_TEST_SUITE_P(Pairs, VersionOrderTest, testing::ValuesIn(kVersionOrderRows), row_name<OrderRow>);

// Precedence and equality are different relations here. Build metadata plays no part in precedence
// but does count for ==, so code that looks for updates must use compare_precedence or
// version_is_newer, not inequality.
TEST(VersionPrecedence, BuildMetadataNeverNewer) {
  using Pair = std::pair<std::string_view, std::string_view>;
  for (const auto& [a_text, b_text] :
       {Pair{"1.0.0+2", "1.0.0+1"}, Pair{"1.0.0-rc.1+b", "1.0.0-rc.1"}, Pair{"1.0.0+zzz", "1.0.0+AAA.1"}}) {
    const SemanticVersion a = strict(a_text);
    const SemanticVersion b = strict(b_text);
    EXPECT_FALSE(version_is_newer(a, b)) << a_text << " vs " << b_text;
    EXPECT_FALSE(version_is_newer(b, a)) << b_text << " vs " << a_text;
    EXPECT_EQ(compare_precedence(a, b), std::strong_ordering::equal);
    // Same precedence, yet different values.
    EXPECT_NE(a, b);
  }
}

// The first id has more digits than "42" but the same value, so length may decide only after
// leading zeros are set aside. In the second check 43 against 42 shows that the digits behind the
// zeros still count.
TEST(VersionPrecedence, HandBuiltLongNumericIdsCompareByValue) {
  // Leading zeros cannot come from the parser but may be built by hand.
  EXPECT_EQ(compare_precedence(version(1, 0, 0, {"000000000000000000000000042"}), version(1, 0, 0, {"42"})),
            std::strong_ordering::equal);
  EXPECT_TRUE(version_is_newer(version(1, 0, 0, {"0000000000000000000000043"}), version(1, 0, 0, {"42"})));
}

// ---------------------------------------------------------------------------
// release_update_state

struct StateRow {
  std::string_view name;
  // Has two levels of absence. An empty outer optional means that nothing is installed; an
  // InstalledVersion that holds no version means that something is installed whose version could
  // not be read.
  std::optional<InstalledVersion> installed;
  ReleaseOffer offer;
  UpdateState expected;
};

class ReleaseUpdateStateTest : public testing::TestWithParam<StateRow> {};

TEST_P(ReleaseUpdateStateTest, GivesState) {
  EXPECT_EQ(release_update_state(GetParam().installed, GetParam().offer), GetParam().expected);
}

// These two are copied into the rows below during static initialization. Within one source file
// that runs in order of definition, so they must stay above the table.
const InstalledVersion kInstalled100{version(1, 0, 0)};
const InstalledVersion kInstalledUnreadable{std::nullopt};

const StateRow kReleaseUpdateStateRows[] = {
    {"AbsentUnknown", std::nullopt, ReleaseOffer::unknown(), UpdateState::Checking},
    {"AbsentUnavailable", std::nullopt, ReleaseOffer::unavailable(), UpdateState::NotAvailable},
    {"AbsentUnreleased", std::nullopt, ReleaseOffer::unreleased(), UpdateState::ComingSoon},
    {"AbsentAvailableWithBuild", std::nullopt, ReleaseOffer::available(true, version(1, 0, 0)),
     UpdateState::Installable},
    {"AbsentAvailableWithBuildNoLatest", std::nullopt, ReleaseOffer::available(true, std::nullopt),
     UpdateState::Installable},
    {"AbsentAvailableWithoutBuild", std::nullopt, ReleaseOffer::available(false, version(1, 0, 0)),
     UpdateState::NotAvailable},
    {"InstalledUnknownOffer", kInstalled100, ReleaseOffer::unknown(), UpdateState::InstalledUnknown},
    {"InstalledUnavailable", kInstalled100, ReleaseOffer::unavailable(), UpdateState::InstalledUnknown},
    {"InstalledUnreleased", kInstalled100, ReleaseOffer::unreleased(), UpdateState::InstalledUnknown},
    {"InstalledAvailableNoLatest", kInstalled100, ReleaseOffer::available(true, std::nullopt),
     UpdateState::InstalledUnknown},
    {"InstalledUnreadableVersion", kInstalledUnreadable, ReleaseOffer::available(true, version(1, 0, 0)),
     UpdateState::InstalledUnknown},
    {"InstalledOlderThanLatest", kInstalled100, ReleaseOffer::available(true, version(1, 1, 0)),
     UpdateState::UpdateAvailable},
    {"InstalledEqualToLatest", kInstalled100, ReleaseOffer::available(true, version(1, 0, 0)),
     UpdateState::UpToDate},
    {"InstalledNewerThanLatest", kInstalled100, ReleaseOffer::available(true, version(0, 9, 0)),
     UpdateState::UpToDate},
    {"InstalledReleaseLatestPreRelease", kInstalled100,
     ReleaseOffer::available(true, version(1, 0, 0, {"beta"})), UpdateState::UpToDate},
    {"InstalledPreReleaseLatestRelease", InstalledVersion{version(1, 0, 0, {"beta"})},
     ReleaseOffer::available(true, version(1, 0, 0)), UpdateState::UpdateAvailable},
    {"InstalledOnlyBuildMetadataDiffers", InstalledVersion{version(1, 0, 0, {}, {"1"})},
     ReleaseOffer::available(true, version(1, 0, 0, {}, {"2"})), UpdateState::UpToDate},
    {"InstalledNoPlatformBuildOlder", kInstalled100, ReleaseOffer::available(false, version(2, 0, 0)),
     UpdateState::UpdateAvailable},
    {"InstalledNoPlatformBuildEqual", kInstalled100, ReleaseOffer::available(false, version(1, 0, 0)),
     UpdateState::UpToDate},
    {"InstalledNoPlatformBuildNoLatest", kInstalled100, ReleaseOffer::available(false, std::nullopt),
     UpdateState::InstalledUnknown},
};

INSTANTIATE_TEST_SUITE_P(States, ReleaseUpdateStateTest, testing::ValuesIn(kReleaseUpdateStateRows),
                         row_name<StateRow>);

// ---------------------------------------------------------------------------
// four_part_version

struct TextRow {
  std::string_view name;
  // Owns its text because two rows build theirs at run time from long runs of digits.
  std::string input;
  std::optional<std::string> expected;  // none: no result
};

class FourPartVersionTest : public testing::TestWithParam<TextRow> {};

TEST_P(FourPartVersionTest, GivesFourNumbers) {
  EXPECT_EQ(four_part_version(GetParam().input), GetParam().expected)
      << "input: \"" << GetParam().input << "\"";
}

// Missing parts are filled with 0, and each part must fit 16 bits, so 65535 passes and 65536 does
// not. The limit is on the value, not on the length: forty zeros and a 7 read as 7, while forty
// nines must be refused and not wrap into range. One plus sign may precede a part, but digits must
// follow it.
const TextRow kFourPartVersionRows[] = {
    {"TwoParts", "1.2", "1.2.0.0"},
    {"PlusAndLeadingZero", "+01.2.3", "1.2.3.0"},
    {"OnePart", "1", "1.0.0.0"},
    {"FourParts", "1.2.3.4", "1.2.3.4"},
    {"Largest", "65535.0.0.0", "65535.0.0.0"},
    {"PlusOnEveryPart", "+1.+2.+3.+4", "1.2.3.4"},
    {"LongRunOfZeros", std::string(40, '0') + "7", "7.0.0.0"},
    // Malformed.
    {"TooLarge", "65536", std::nullopt},
    {"LongRunOfDigits", "1." + std::string(40, '9'), std::nullopt},
    {"EmptyMiddle", "1..2", std::nullopt},
    {"EmptyText", "", std::nullopt},
    {"TrailingDot", "1.2.", std::nullopt},
    {"FiveParts", "1.2.3.4.5", std::nullopt},
    {"Minus", "-1.2", std::nullopt},
    {"PlusOnly", "+.1", std::nullopt},
    {"DoublePlus", "++1", std::nullopt},
    {"WhiteSpace", " 1.2", std::nullopt},
    {"Letter", "1.2a", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Texts, FourPartVersionTest, testing::ValuesIn(kFourPartVersionRows),
                         row_name<TextRow>);

// ---------------------------------------------------------------------------
// display_build_version

struct DisplayRow {
  std::string_view name;
  std::string_view input;
  std::string_view expected;
};

class DisplayBuildVersionTest : public testing::TestWithParam<DisplayRow> {};

TEST_P(DisplayBuildVersionTest, Shows) {
  EXPECT_EQ(display_build_version(GetParam().input), GetParam().expected);
}

// The third number packs patch and revision as patch * 100 + revision. For 110, 110 / 100 gives
// patch 1 and 110 % 100 gives revision 10, shown as "r10"; 300 gives patch 3 and revision 0, which
// is not shown. Leading zeros and plus signs vanish because the numbers are written anew. Text
// that does not read as three numbers, even through overflow, comes back unchanged.
const DisplayRow kDisplayBuildVersionRows[] = {
    {"PatchAndRevision", "0.4.110", "0.4.1 r10"},
    {"NoRevision", "1.2.300", "1.2.3"},
    {"OnlyRevision", "1.2.3", "1.2.0 r3"},
    {"HundredIsPatchOne", "0.4.100", "0.4.1"},
    {"SingleDigitRevision", "0.4.5", "0.4.0 r5"},
    {"PlainDecimal", "+00.04.0110", "0.4.1 r10"},
    {"LargestNumbers", "18446744073709551615.0.18446744073709551615",
     "18446744073709551615.0.184467440737095516 r15"},
    // Anything but three numbers is shown as given.
    {"TwoNumbers", "0.4", "0.4"},
    {"PreRelease", "0.4.1-beta", "0.4.1-beta"},
    {"FourNumbers", "0.4.1.10", "0.4.1.10"},
    {"Empty", "", ""},
    {"Overflow", "0.4.18446744073709551616", "0.4.18446744073709551616"},
    {"WhiteSpace", " 0.4.110", " 0.4.110"},
};

INSTANTIATE_TEST_SUITE_P(Texts, DisplayBuildVersionTest, testing::ValuesIn(kDisplayBuildVersionRows),
                         row_name<DisplayRow>);

// ---------------------------------------------------------------------------
// display_version_with_build

struct WithBuildRow {
  std::string_view name;
  // No build and an empty build text are separate inputs, though both must fall back to the
  // package version.
  std::optional<std::string_view> build;
  std::string_view expected;  // for package version "0.4.1"
};

class DisplayVersionWithBuildTest : public testing::TestWithParam<WithBuildRow> {};

TEST_P(DisplayVersionWithBuildTest, Shows) {
  // The package version is the same for every row, so a result other than "0.4.1" shows that the
  // build's numbers were used.
  EXPECT_EQ(display_version_with_build("0.4.1", GetParam().build), GetParam().expected);
}

// A usable build replaces the package version completely: 2.7.1299 becomes "2.7.12 r99" although
// the package says 0.4.1. Builds whose third number is below 100 are the exception.
// display_build_version alone would show 0.4.5 as "0.4.0 r5", but here the package version stands.
const WithBuildRow kDisplayVersionWithBuildRows[] = {
    {"NoBuild", std::nullopt, "0.4.1"},
    {"BuildWithoutRevision", "0.4.100", "0.4.1"},
    {"BuildWithRevision", "0.4.110", "0.4.1 r10"},
    {"BuildBelowHundred", "0.4.5", "0.4.1"},
    {"BuildNumbersShownAsBuilt", "2.7.1299", "2.7.12 r99"},
    {"BuildTwoNumbers", "0.4", "0.4.1"},
    {"BuildPreRelease", "0.4.110-beta", "0.4.1"},
    {"BuildEmpty", "", "0.4.1"},
};

INSTANTIATE_TEST_SUITE_P(Builds, DisplayVersionWithBuildTest, testing::ValuesIn(kDisplayVersionWithBuildRows),
                         row_name<WithBuildRow>);

// ---------------------------------------------------------------------------
// The launcher's own identity

TEST(LauncherVersion, BuildVersionIsTheConfiguredOne) {
  // This is the packed form; the banner below shows the same number split up, 110 as patch 1 and
  // revision 10.
  EXPECT_EQ(launcher_build_version(), "0.4.110");
}

TEST(LauncherVersion, Banner) {
  EXPECT_EQ(version_banner("Vakro Launcher"), "Vakro Launcher 0.4.1 r10 \u00B7 released 2026-10-17");
}

}  // namespace
}  // namespace vakro::catalog
