// The app-row and catalogue orders, applied as a stable sort would.
#include "ui/state/orderings.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "support/state_fakes.h"

namespace vakro::ui::state {
namespace {

using namespace testing;
using settings::SortKey;

// The ids of the first `count` rows, sorted by the settings' key and direction.
std::vector<std::string> sorted_ids(const LauncherApp& app, std::size_t count, SortKey key, bool descending) {
  // Casting const away is well defined only because the callers pass the app of a fixture that is
  // not const. The chosen key and direction remain in that app after the call.
  LauncherApp& sorting = const_cast<LauncherApp&>(app);
  sorting.settings.sort = key;
  sorting.settings.sort_descending = descending;
  std::vector<RowRef> refs;
  // Each reference carries the row's catalogue position along with its address, which gives the
  // comparison something to decide ties by.
  for (std::size_t i = 0; i < count; ++i) refs.push_back({i, &app.apps[i]});
  // Start reversed, so only the comparison can restore catalogue order on ties.
  std::ranges::reverse(refs);
  // The key and the direction are not arguments: the comparison reads them from the app's
  // settings, so they must be set before this point.
  std::ranges::stable_sort(
      refs, [&app](const RowRef& a, const RowRef& b) { return app_row_ordering(current_view(), app, a, b); });
  std::vector<std::string> ids;
  // Only the references were sorted; apps keeps its own order, so one fixture can be sorted
  // several times.
  for (const RowRef& ref : refs) ids.push_back(ref.row->id());
  return ids;
}

std::vector<std::string> first_ids(const LauncherApp& app, std::size_t count) {
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < count; ++i) ids.push_back(app.apps[i].id());
  return ids;
}

TEST(AppRowOrdering, SuiteIsTheCatalogueOrderOrItsReverse) {
  StateFixture fixture;
  const std::size_t all = fixture.app.apps.size();
  std::vector<std::string> order = first_ids(fixture.app, all);
  EXPECT_EQ(sorted_ids(fixture.app, all, SortKey::Suite, false), order);
  // No two rows tie under this key, so descending is the exact reverse.
  std::ranges::reverse(order);
  EXPECT_EQ(sorted_ids(fixture.app, all, SortKey::Suite, true), order);
}

TEST(AppRowOrdering, NamesCompareByBytes) {
  StateFixture fixture;  // Vakro Photo, Vakro PDF, Vakro Light
  // "L" comes before "P", and in "PDF" and "Photo" the byte of "D" (0x44) is below that of "h"
  // (0x68). That gives Light, PDF, Photo.
  EXPECT_EQ(sorted_ids(fixture.app, 3, SortKey::Name, false),
            (std::vector<std::string>{"zuzadov", "raded", "daduded"}));
  EXPECT_EQ(sorted_ids(fixture.app, 3, SortKey::Name, true),
            (std::vector<std::string>{"daduded", "raded", "zuzadov"}));
}

TEST(AppRowOrdering, StatusRanksUpdatesFirstAndComingSoonLast) {
  StateFixture fixture;
  std::vector<AppRow>& apps = fixture.app.apps;
  // Captures the rows by reference, so each call changes the fixture directly. Reported defaults
  // to true because a single row, the one still checking, needs it false.
  const auto set = [&apps](std::size_t i, std::optional<std::string_view> installed, ReleaseState release,
                           bool reported = true) {
    apps[i].installed_reported = reported;
    // Without a version the row is left as the fixture built it, that is, not installed.
    if (installed) apps[i].installed = installed_at(*installed);
    apps[i].offer(std::move(release), state::testing::kTestMachine);
    apps[i].requirement_verdict = RequirementVerdict{{}, false};
  };
  set(0, std::nullopt, backend::Unlisted{});               // coming soon
  set(1, std::nullopt, backend::ReleaseError{"offline"});  // not available here
  set(2, std::nullopt, release_of("1.0.0"), false);        // checking
  set(3, std::nullopt, release_of("1.0.0"));               // available
  set(4, "1.0.0", release_of("1.0.0"));                    // up to date
  set(5, "1.0.0", backend::Unlisted{});                    // installed
  set(6, "1.0.0", release_of("2.0.0"));                    // update available
  const std::vector<std::string> ids = first_ids(fixture.app, 7);
  // The rows were set up from the last rank to the first, so ascending order is their ids
  // reversed: row 6 with the update leads and row 0, coming soon, closes.
  std::vector<std::string> ascending(ids.rbegin(), ids.rend());
  EXPECT_EQ(sorted_ids(fixture.app, 7, SortKey::Status, false), ascending);
  EXPECT_EQ(sorted_ids(fixture.app, 7, SortKey::Status, true), ids);
}

TEST(AppRowOrdering, LatestDescendingPutsRowsWithoutAVersionLastInCatalogueOrder) {
  StateFixture fixture;
  std::vector<AppRow>& apps = fixture.app.apps;
  apps[0].offer(release_of("2.0.0-beta.1"), state::testing::kTestMachine);
  // This row does have a release, but its tag cannot be compared as a version, so it is placed
  // with the row that has no release at all.
  apps[1].offer(release_of("nightly"), state::testing::kTestMachine);  // no parsed version
  apps[2].offer(release_of("2.1.0"), state::testing::kTestMachine);
  // apps[3] has no release
  apps[4].offer(release_of("2.0.0-beta.2"), state::testing::kTestMachine);
  apps[5].offer(release_of("2.0.0"), state::testing::kTestMachine);
  const std::vector<std::string> ids = first_ids(fixture.app, 6);
  // 2.1.0, then 2.0.0, then beta.2 and beta.1, because a pre-release ranks below its final
  // version. Rows 1 and 3 follow in catalogue order.
  EXPECT_EQ(sorted_ids(fixture.app, 6, SortKey::Latest, true),
            (std::vector<std::string>{ids[2], ids[5], ids[4], ids[0], ids[1], ids[3]}));
  // The direction turns only the rows with a version. Rows 1 and 3 stay at the end, still as 1
  // then 3.
  EXPECT_EQ(sorted_ids(fixture.app, 6, SortKey::Latest, false),
            (std::vector<std::string>{ids[0], ids[4], ids[5], ids[2], ids[1], ids[3]}));
}

TEST(AppRowOrdering, InstalledTiesAndBuildMetadataKeepCatalogueOrder) {
  StateFixture fixture;
  std::vector<AppRow>& apps = fixture.app.apps;
  // "+b" and "+a" are build metadata, which takes no part in version precedence, so rows 1 and 2
  // tie at 1.2.0. Were the text compared, row 2 would come first.
  apps[1].installed = installed_at("1.2.0+b");
  apps[2].installed = installed_at("1.2.0+a");
  apps[3].installed = installed_at("1.3.0");
  const std::vector<std::string> ids = first_ids(fixture.app, 4);
  EXPECT_EQ(sorted_ids(fixture.app, 4, SortKey::Installed, false),
            (std::vector<std::string>{ids[1], ids[2], ids[3], ids[0]}));
  // Row 3 moves to the front, but the tied pair stays 1 then 2: descending does not reverse ties.
  // Row 0, not installed, is last both ways.
  EXPECT_EQ(sorted_ids(fixture.app, 4, SortKey::Installed, true),
            (std::vector<std::string>{ids[3], ids[1], ids[2], ids[0]}));
}

TEST(AppRowOrdering, ReleasesWithoutATimeComeAfterThoseWithOne) {
  StateFixture fixture;
  std::vector<AppRow>& apps = fixture.app.apps;
  catalog::Release older = release_of("1.0.0");
  // A negative time is an ordinary time earlier than 100, not a sign that the time is missing.
  older.published_at = -100;
  catalog::Release newer = release_of("1.0.0");
  newer.published_at = 100;
  // All three rows offer the same version, so the publication time alone can separate them. This
  // one has none.
  apps[0].offer(release_of("1.0.0"), state::testing::kTestMachine);
  apps[1].offer(newer, state::testing::kTestMachine);
  apps[2].offer(older, state::testing::kTestMachine);
  const std::vector<std::string> ids = first_ids(fixture.app, 3);
  EXPECT_EQ(sorted_ids(fixture.app, 3, SortKey::Released, false),
            (std::vector<std::string>{ids[2], ids[1], ids[0]}));
  // Rows 1 and 2 swap with the direction, while row 0 stays last.
  EXPECT_EQ(sorted_ids(fixture.app, 3, SortKey::Released, true),
            (std::vector<std::string>{ids[1], ids[2], ids[0]}));
}

TEST(CatalogueOrdering, ByOrderThenRowAndUnknownProductsLast) {
  EXPECT_EQ(catalogue_order_of(current_view(), "daduded"), 1);
  // An unknown id gets the largest possible order, which puts it behind any product with a smaller
  // one without a special case in the comparison.
  EXPECT_EQ(catalogue_order_of(current_view(), "nope"), std::numeric_limits<std::int32_t>::max());
  // Given out of order on purpose. -5 shows that negative orders sort first, and "nope" and
  // "other" share the largest order.
  std::vector<CatalogueRef> refs{{0, catalogue_order_of(current_view(), "nope"), "nope"},
                                 {1, catalogue_order_of(current_view(), "raded"), "raded"},
                                 {2, catalogue_order_of(current_view(), "other"), "other"},
                                 {3, catalogue_order_of(current_view(), "daduded"), "daduded"},
                                 {4, -5, "first"}};
  std::ranges::stable_sort(refs, catalogue_ordering);
  std::vector<std::string_view> ids;
  for (const CatalogueRef& ref : refs) ids.push_back(ref.id);
  // The two unknown ids tie and come out by row, 0 before 2, even though other entries stood
  // between them.
  EXPECT_EQ(ids, (std::vector<std::string_view>{"first", "daduded", "raded", "nope", "other"}));
}

}  // namespace
}  // namespace vakro::ui::state
