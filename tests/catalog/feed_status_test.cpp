/*
 * Checks how app_update_status turns a product's feed entry into one of three answers, converts a
 * found release and filters its assets, and how follow_repo_renames walks the feed's rename list.
 * The base for the app_update_status cases is current_feed(), whose entry is current and matches
 * product(); a case then changes a little of it, so a different result comes from that change. The
 * tables hold the change as data or as a function, which the test body applies before the call.
 * The rename walk runs on a feed holding nothing but renames.
 */
#include "catalog/feed_status.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "catalog/code_host_release.h"
#include "identity/maker.h"
#include "support/named_rows.h"

namespace vakro::catalog {

// gtest finds PrintTo by argument-dependent lookup, which reaches this namespace through the
// variant's alternatives but does not look into the unnamed namespace below.
void PrintTo(const FeedUpdateStatus& status, std::ostream* os) {
  // Indexed by status.index(), so the names must keep the order of the variant's alternatives.
  constexpr std::string_view kNames[] = {"NotInFeed", "NoReleaseListed", "ReleaseFound"};
  *os << kNames[status.index()];
  if (const auto* found = std::get_if<ReleaseFound>(&status)) *os << "(" << found->release.tag << ")";
}

namespace {

using rows::PrintTo;
using rows::row_name;

constexpr std::int64_t kNow = 1'700'000'000;
constexpr std::string_view kFeedStatusRepo = "tandemora/lumivorn";
const std::string kAssetDigestUpper(64, 'A');
const std::string kAssetDigestLower(64, 'a');

std::string code_host_page(std::string_view path) {
  return fmt::format("{}/{}", identity::kCodeHostWebsite, path);
}

// Must be defined above the tables that use it: globals in one file are initialised in order of
// definition, and a table placed earlier would read a string not yet built.
const std::string kDownload = code_host_page("tandemora/lumivorn/releases/download/");
const std::string kMirror = "https://mirror.example/feed/";

KnownProduct product(std::string_view repo = kFeedStatusRepo) {
  KnownProduct row;
  row.id = "daduded";
  row.repo = std::string(repo);
  return row;
}

FeedAsset feed_asset(std::string name, std::string url, std::optional<std::string> sha256 = std::nullopt) {
  return FeedAsset{
      .name = std::move(name), .download_url = std::move(url), .size_bytes = 42, .sha256 = sha256};
}

// A current entry for the product's repository with one release.
ReleaseFeed current_feed() {
  FeedRelease release;
  release.tag = "v2.0";
  release.name = "Spring release";
  release.published_at = kNow - 5000;
  release.html_url = code_host_page("tandemora/lumivorn/releases/tag/v2.0");
  release.notes_markdown = "Faster.";
  release.prerelease = true;
  release.assets = {feed_asset("daduded-2.0.0-windows-x64.msi",
                               kDownload + "v2.0/daduded-2.0.0-windows-x64.msi", kAssetDigestUpper)};
  ReleaseFeed feed;
  feed.apps["daduded"] =
      FeedApp{.repo = std::string(kFeedStatusRepo), .latest_release = release, .app_last_fetched = kNow};
  return feed;
}

// Returns a reference into the feed, so a row's change reaches the feed under test. The at() call
// throws if the entry has been removed.
FeedApp& app_of(ReleaseFeed& feed) {
  return feed.apps.at("daduded");
}

// Dereferences the optional unchecked: a row must not use it once latest_release has been reset.
FeedRelease& release_of(ReleaseFeed& feed) {
  return *app_of(feed).latest_release;
}

// The release found, or a failure naming what was found instead.
Release found_release(const FeedUpdateStatus& status) {
  const auto* found = std::get_if<ReleaseFound>(&status);
  if (!found) {
    // The ASSERT macros work only in functions returning void. A non-fatal failure is recorded
    // instead, and the empty release lets the caller's checks go on without a null pointer.
    ADD_FAILURE() << "expected ReleaseFound, got " << testing::PrintToString(status);
    return {};
  }
  return found->release;
}

TEST(AppUpdateStatus, ConvertsTheFeedsRelease) {
  const Release release = found_release(app_update_status(current_feed(), product(), kNow));
  EXPECT_EQ(release.tag, "v2.0");
  ASSERT_TRUE(release.version.has_value());
  // The tag "v2.0" is kept as written, while the version read from it loses the "v" and gains the
  // missing third number.
  EXPECT_EQ(release.version->to_string(), "2.0.0");
  EXPECT_EQ(release.name, "Spring release");
  EXPECT_EQ(release.published_at, kNow - 5000);
  EXPECT_EQ(release.html_url, code_host_page("tandemora/lumivorn/releases/tag/v2.0"));
  EXPECT_EQ(release.notes, "Faster.");
  EXPECT_TRUE(release.prerelease);
  const std::vector<Asset> expected{{"daduded-2.0.0-windows-x64.msi", 42,
                                     kDownload + "v2.0/daduded-2.0.0-windows-x64.msi", kAssetDigestLower}};
  EXPECT_EQ(release.assets, expected);
}

// ---------------------------------------------------------------------------
// Which of the three answers

struct StatusRow {
  std::string_view name;
  // Applied to a fresh feed and product before the call; nullptr leaves both as built.
  std::function<void(ReleaseFeed&, KnownProduct&)> change;
  std::int64_t now = kNow;
  std::size_t expected = 0;  // index into FeedUpdateStatus
};

constexpr std::size_t kNotInFeed = 0;
constexpr std::size_t kNoRelease = 1;
constexpr std::size_t kFound = 2;
// kMax minus kMin does not fit in 64 bits. Wrapped, it would be -1 and pass for a fetch in the
// future, yet the row using this pair must come out stale.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Appends, so the list keeps the order of the calls; that order decides between two renames with
// the same old name.
void rename(ReleaseFeed& feed, std::string_view from, std::string_view to) {
  feed.repo_renames.push_back({.old_name = std::string(from), .new_name = std::string(to), .renamed_at = {}});
}

class AppUpdateStatusTest : public testing::TestWithParam<StatusRow> {};

TEST_P(AppUpdateStatusTest, Decides) {
  ReleaseFeed feed = current_feed();
  KnownProduct row = product();
  // Calling an empty std::function throws std::bad_function_call, so rows with nullptr must skip
  // this.
  if (GetParam().change) GetParam().change(feed, row);
  const FeedUpdateStatus status = app_update_status(feed, row, GetParam().now);
  EXPECT_EQ(status.index(), GetParam().expected) << testing::PrintToString(status);
}

// The limit of one day is inclusive: an age of 86400 is current, 86401 is stale. With a
// mirror_base the age is not judged. A missing repository passes, a missing fetch time does not.
// Stale entries and entries for another repository give kNotInFeed even without a release, so
// kNoRelease remains for entries that pass those checks. A tag that is no version, such as
// "nightly", gives kNotInFeed too.
const StatusRow kStatusRows[] = {
    {"Current", nullptr, kNow, kFound},
    {"AgeOfOneDayIsCurrent", nullptr, kNow + 86400, kFound},
    {"AgeOfOneDayAndOneSecondIsStale", nullptr, kNow + 86401, kNotInFeed},
    {"FetchedInTheFutureIsCurrent", nullptr, kNow - 100000, kFound},
    {"StaleFromMirrorIsNotJudgedByAge", [](ReleaseFeed& f, KnownProduct&) { f.mirror_base = kMirror; },
     kNow + 86401, kFound},
    {"AgeBeyondTheRangeIsStale", [](ReleaseFeed& f, KnownProduct&) { app_of(f).app_last_fetched = kMin; },
     kMax, kNotInFeed},
    {"AgeBelowTheRangeIsCurrent", [](ReleaseFeed& f, KnownProduct&) { app_of(f).app_last_fetched = kMax; },
     kMin, kFound},
    {"NoApps", [](ReleaseFeed& f, KnownProduct&) { f.apps.clear(); }, kNow, kNotInFeed},
    {"IdLookupIsExact", [](ReleaseFeed&, KnownProduct& p) { p.id = "Daduded"; }, kNow, kNotInFeed},
    {"NoFetchTime", [](ReleaseFeed& f, KnownProduct&) { app_of(f).app_last_fetched.reset(); }, kNow,
     kNotInFeed},
    {"RepoInOtherLetterCase", [](ReleaseFeed& f, KnownProduct&) { app_of(f).repo = "Tandemora/LUMIVORN"; },
     kNow, kFound},
    {"OtherRepo", [](ReleaseFeed& f, KnownProduct&) { app_of(f).repo = "tandemora/other"; }, kNow,
     kNotInFeed},
    {"NoRepoPasses", [](ReleaseFeed& f, KnownProduct&) { app_of(f).repo.reset(); }, kNow, kFound},
    {"RepoBeforeRename",
     [](ReleaseFeed& f, KnownProduct&) { rename(f, kFeedStatusRepo, "tandemora/lumivorn-2"); }, kNow,
     kNotInFeed},
    {"RepoAfterRename",
     [](ReleaseFeed& f, KnownProduct& p) {
       // Product and entry name different repositories here; they meet because the rename is
       // followed before the comparison. In RepoBeforeRename the same step leads away from the
       // entry's name.
       p.repo = "tandemora/old-name";
       rename(f, "tandemora/old-name", kFeedStatusRepo);
     },
     kNow, kFound},
    {"NoRelease", [](ReleaseFeed& f, KnownProduct&) { app_of(f).latest_release.reset(); }, kNow, kNoRelease},
    {"NoReleaseButStale", [](ReleaseFeed& f, KnownProduct&) { app_of(f).latest_release.reset(); },
     kNow + 86401, kNotInFeed},
    {"NoReleaseForOtherRepo",
     [](ReleaseFeed& f, KnownProduct&) {
       // Both changes together show the precedence: the wrong repository decides, and the missing
       // release is not reported.
       app_of(f).latest_release.reset();
       app_of(f).repo = "tandemora/other";
     },
     kNow, kNotInFeed},
    {"TagIsNotAVersion", [](ReleaseFeed& f, KnownProduct&) { release_of(f).tag = "nightly"; }, kNow,
     kNotInFeed},
};

INSTANTIATE_TEST_SUITE_P(Rows, AppUpdateStatusTest, testing::ValuesIn(kStatusRows), row_name<StatusRow>);

// ---------------------------------------------------------------------------
// Titles, notes and the release page

struct ReleaseTextRow {
  std::string_view name;
  // Called without a check for null, unlike StatusRow::change, so each row has to supply one.
  std::function<void(FeedRelease&)> change;
  std::function<std::string(const Release&)> field;
  std::string expected;
};

class ReleaseTextTest : public testing::TestWithParam<ReleaseTextRow> {};

TEST_P(ReleaseTextTest, Converts) {
  ReleaseFeed feed = current_feed();
  GetParam().change(release_of(feed));
  const Release release = found_release(app_update_status(feed, product(), kNow));
  EXPECT_EQ(GetParam().field(release), GetParam().expected);
}

std::string title(const Release& r) {
  return r.name;
}
std::string notes(const Release& r) {
  return r.notes;
}
std::string page(const Release& r) {
  return r.html_url;
}

// "é" is two bytes; with 119 letters before it, it straddles byte 120.
const std::string kTitleSplittingLetter = std::string(119, 'a') + "\xC3\xA9";

// Titles are cut at 120 bytes and notes at 65536, and the ellipsis comes on top of the limit. In
// the split-letter row a cut at byte 120 would fall inside "é", so it moves back to 119. A page
// address is kept when it starts with the repository's releases path in the same letter case;
// "v2.0-final" shows that the tag in it need not match. Otherwise the page is built from
// repository and tag.
const ReleaseTextRow kReleaseTextRows[] = {
    {"EmptyTitleIsTheTag", [](FeedRelease& r) { r.name.clear(); }, title, "v2.0"},
    {"TitleOf120BytesStaysWhole", [](FeedRelease& r) { r.name = std::string(120, 't'); }, title,
     std::string(120, 't')},
    {"TitleOf121BytesIsCut", [](FeedRelease& r) { r.name = std::string(121, 't'); }, title,
     std::string(120, 't') + "\u2026"},
    {"TitleCutMovesBeforeASplitLetter", [](FeedRelease& r) { r.name = kTitleSplittingLetter + "z"; }, title,
     std::string(119, 'a') + "\u2026"},
    {"NotesOf65536BytesStayWhole", [](FeedRelease& r) { r.notes_markdown = std::string(65536, 'n'); }, notes,
     std::string(65536, 'n')},
    {"NotesOf65537BytesAreCut", [](FeedRelease& r) { r.notes_markdown = std::string(65537, 'n'); }, notes,
     std::string(65536, 'n') + "\u2026"},
    {"PageOnTheReleasesPathIsKept",
     [](FeedRelease& r) { r.html_url = code_host_page("tandemora/lumivorn/releases/tag/v2.0-final"); }, page,
     code_host_page("tandemora/lumivorn/releases/tag/v2.0-final")},
    {"PageOnOtherRepositoryIsReplaced",
     [](FeedRelease& r) { r.html_url = code_host_page("tandemora/other/releases/tag/v2.0"); }, page,
     release_page_url(kFeedStatusRepo, "v2.0")},
    {"PageInOtherLetterCaseIsReplaced",
     [](FeedRelease& r) { r.html_url = code_host_page("Tandemora/Lumivorn/releases/tag/v2.0"); }, page,
     release_page_url(kFeedStatusRepo, "v2.0")},
    {"EmptyPageIsReplaced", [](FeedRelease& r) { r.html_url.clear(); }, page,
     release_page_url(kFeedStatusRepo, "v2.0")},
};

INSTANTIATE_TEST_SUITE_P(Rows, ReleaseTextTest, testing::ValuesIn(kReleaseTextRows),
                         row_name<ReleaseTextRow>);

// The product still holds the old name, while the entry and the asset address use the new one.
// Checked against the product's own name, the asset would be dropped.
TEST(AppUpdateStatus, AddressesFollowTheRenamedRepository) {
  ReleaseFeed feed = current_feed();
  rename(feed, "tandemora/old-name", kFeedStatusRepo);
  release_of(feed).html_url.clear();
  const Release release = found_release(app_update_status(feed, product("tandemora/old-name"), kNow));
  EXPECT_EQ(release.html_url, release_page_url(kFeedStatusRepo, "v2.0"));
  EXPECT_EQ(release.assets.size(), 1u);  // its address is on the renamed repository
}

// ---------------------------------------------------------------------------
// Assets

struct AssetRow {
  std::string_view name;
  FeedAsset asset;
  std::optional<std::string> mirror_base;
  bool kept;
  std::optional<std::string> sha256;  // of the kept asset
};

class AcceptAssetTest : public testing::TestWithParam<AssetRow> {};

TEST_P(AcceptAssetTest, KeepsOnlySafeAssets) {
  const AssetRow& row = GetParam();
  ReleaseFeed feed = current_feed();
  feed.mirror_base = row.mirror_base;
  release_of(feed).assets = {row.asset};
  const Release release = found_release(app_update_status(feed, product(), kNow));
  // Refusing the asset does not change the answer: found_release still needs a ReleaseFound, now
  // with an empty list.
  if (!row.kept) {
    EXPECT_TRUE(release.assets.empty());
    return;
  }
  const std::vector<Asset> expected{
      {row.asset.name, row.asset.size_bytes, row.asset.download_url, row.sha256}};
  EXPECT_EQ(release.assets, expected);
}

// A slash or a leading dot in the name drops the asset even if its address fits. The address has
// to lie under the repository's download path in the same letter case, or under mirror_base when
// that is set; the mirror adds a place and does not replace the repository. A digest of the wrong
// length or with a non-hex letter is removed while the asset stays: 63 digits followed by "g" give
// no digest.
const AssetRow kAssetRows[] = {
    {"OnTheRepository", feed_asset("a.msi", kDownload + "v2.0/a.msi"), std::nullopt, true, std::nullopt},
    {"NameWithSlash", feed_asset("x/a.msi", kDownload + "v2.0/x/a.msi"), std::nullopt, false, std::nullopt},
    {"NameWithLeadingDot", feed_asset(".a.msi", kDownload + "v2.0/.a.msi"), std::nullopt, false,
     std::nullopt},
    {"OtherRepository", feed_asset("a.msi", code_host_page("tandemora/other/releases/download/v2.0/a.msi")),
     std::nullopt, false, std::nullopt},
    {"RepositoryInOtherLetterCase",
     feed_asset("a.msi", code_host_page("Tandemora/lumivorn/releases/download/v2.0/a.msi")), std::nullopt,
     false, std::nullopt},
    {"Query", feed_asset("a.msi", kDownload + "v2.0/a.msi?x=1"), std::nullopt, false, std::nullopt},
    {"Fragment", feed_asset("a.msi", kDownload + "v2.0/a.msi#x"), std::nullopt, false, std::nullopt},
    {"Backslash", feed_asset("a.msi", kDownload + "v2.0\\a.msi"), std::nullopt, false, std::nullopt},
    {"UnderTheMirror", feed_asset("a.msi", kMirror + "a.msi"), kMirror, true, std::nullopt},
    {"MirrorWithParentStep", feed_asset("a.msi", kMirror + "../a.msi"), kMirror, false, std::nullopt},
    {"MirrorWithQuery", feed_asset("a.msi", kMirror + "a.msi?x"), kMirror, false, std::nullopt},
    {"MirrorAddressWithoutMirror", feed_asset("a.msi", kMirror + "a.msi"), std::nullopt, false, std::nullopt},
    {"RepositoryStillAllowedWithMirror", feed_asset("a.msi", kDownload + "v2.0/a.msi"), kMirror, true,
     std::nullopt},
    {"UpperCaseDigestIsLowered", feed_asset("a.msi", kDownload + "v2.0/a.msi", kAssetDigestUpper),
     std::nullopt, true, kAssetDigestLower},
    {"ShortDigestIsDropped", feed_asset("a.msi", kDownload + "v2.0/a.msi", std::string(63, 'a')),
     std::nullopt, true, std::nullopt},
    {"NonHexDigestIsDropped", feed_asset("a.msi", kDownload + "v2.0/a.msi", std::string(63, 'a') + "g"),
     std::nullopt, true, std::nullopt},
    {"EmptyDigestIsDropped", feed_asset("a.msi", kDownload + "v2.0/a.msi", ""), std::nullopt, true,
     std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Rows, AcceptAssetTest, testing::ValuesIn(kAssetRows), row_name<AssetRow>);

// The refused asset stands in the middle, with a fitting address and a bad name, so the result
// shows that the feed's order b, a is kept and not sorted.
TEST(AcceptFeedAssets, SkipsOneByOneAndKeepsOrder) {
  ReleaseFeed feed = current_feed();
  release_of(feed).assets = {
      feed_asset("b.zip", kDownload + "v2.0/b.zip"),
      feed_asset("../c.msi", kDownload + "v2.0/c.msi"),
      feed_asset("a.msi", kDownload + "v2.0/a.msi"),
  };
  const Release release = found_release(app_update_status(feed, product(), kNow));
  ASSERT_EQ(release.assets.size(), 2u);
  EXPECT_EQ(release.assets[0].name, "b.zip");
  EXPECT_EQ(release.assets[1].name, "a.msi");

  // Losing the last asset still leaves a found release; it does not become NoReleaseListed.
  release_of(feed).assets = {feed_asset("a.msi", "https://elsewhere.example/a.msi")};
  EXPECT_TRUE(found_release(app_update_status(feed, product(), kNow)).assets.empty());
}

// ---------------------------------------------------------------------------
// follow_repo_renames

struct RenameRow {
  std::string_view name;
  std::string start;
  std::vector<std::pair<std::string, std::string>> renames;
  std::string expected;
};

class FollowRepoRenamesTest : public testing::TestWithParam<RenameRow> {};

TEST_P(FollowRepoRenamesTest, Walks) {
  ReleaseFeed feed;
  for (const auto& [from, to] : GetParam().renames) rename(feed, from, to);
  EXPECT_EQ(follow_repo_renames(feed, product(GetParam().start)), GetParam().expected);
}

// chain_of(2) gives o/r0 to o/r1 and o/r1 to o/r2, so nine links lead one hop past the limit of
// eight.
std::vector<std::pair<std::string, std::string>> chain_of(int links) {
  std::vector<std::pair<std::string, std::string>> renames;
  for (int i = 0; i < links; ++i) renames.emplace_back(fmt::format("o/r{}", i), fmt::format("o/r{}", i + 1));
  return renames;
}

// Each hop searches the list from its start, which is why Chain works although its second link is
// listed first. Eight hops round A, B, C land on B, C, A, B, C, A, B, C, so the odd cycle ends on
// C, while the cycle of two is back at A. A rename to the same name, letter case aside, stops the
// walk, so the later rename to o/b is not reached.
const RenameRow kRenameRows[] = {
    {"NoRenames", "o/A", {}, "o/A"},
    {"Chain", "o/A", {{"o/B", "o/C"}, {"o/A", "o/B"}}, "o/C"},
    {"CycleEndsAfterEightHops", "o/A", {{"o/A", "o/B"}, {"o/B", "o/A"}}, "o/A"},
    {"OddCycleEndsWhereTheEighthHopLands", "o/A", {{"o/A", "o/B"}, {"o/B", "o/C"}, {"o/C", "o/A"}}, "o/C"},
    {"EightHopsAreFollowed", "o/r0", chain_of(8), "o/r8"},
    {"NinthHopIsNot", "o/r0", chain_of(9), "o/r8"},
    {"OldNameMatchesWithoutCase", "O/a", {{"o/A", "o/NewName"}}, "o/NewName"},
    {"CaseOnlyRenameKeepsTheProductsSpelling", "o/a", {{"o/a", "O/A"}, {"O/A", "o/b"}}, "o/a"},
    {"SelfRenameStops", "o/a", {{"o/a", "o/a"}, {"o/a", "o/b"}}, "o/a"},
    {"FirstOfTwoWithTheSameOldName", "o/a", {{"o/a", "o/b"}, {"o/a", "o/c"}}, "o/b"},
};

INSTANTIATE_TEST_SUITE_P(Rows, FollowRepoRenamesTest, testing::ValuesIn(kRenameRows), row_name<RenameRow>);

}  // namespace
}  // namespace vakro::catalog
