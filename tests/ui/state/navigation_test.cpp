// The navigation sections over the built-in catalogue: the entries, their
// counts and emphasis, membership and order, the Up and Down steps, and the
// timer that makes a card shown long enough seen.
#include "ui/state/navigation.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/builtin_catalog.h"
#include "catalog/runtime_catalog.h"
#include "support/state_fakes.h"
#include "ui/state/orderings.h"

namespace vakro::ui::state {
namespace {

using namespace testing;

// Turns the window state into navigation entries and app ids and checks that both views agree as
// rows are installed, hidden, searched or seen. The entries are snapshots, so a case that changes
// the state asks for them again. Whether an app is new depends on the seen set in the settings,
// which the seen timer updates once a card has been shown long enough. The timer's start times
// live in a map that the caller passes to each step, so the steps have to run in time order.
std::vector<std::string> keys_of(const std::vector<NavigationEntry>& entries) {
  std::vector<std::string> keys;
  for (const NavigationEntry& entry : entries) keys.push_back(entry.key);
  return keys;
}

// The reference points into the given vector. Calls that pass a temporary must use the result
// within the same expression, as the cases here do.
const NavigationEntry& entry_of(const std::vector<NavigationEntry>& entries, std::string_view key) {
  for (const NavigationEntry& entry : entries) {
    if (entry.key == key) return entry;
  }
  // A fatal assertion cannot be used in a function that returns a value, so the failure is
  // recorded and execution goes on to return something.
  ADD_FAILURE() << "no entry " << key;
  // Static, so the reference returned after a failure remains valid.
  static const NavigationEntry none;
  return none;
}

// Installed at `installed` with `latest` on offer.
void make_installed(AppRow& row, std::string_view installed, std::string_view latest) {
  // A row whose installed version has not been reported yet does not count as settled, so the flag
  // is set together with the version.
  row.installed_reported = true;
  row.installed = installed_at(installed);
  row.offer(release_of(latest), state::testing::kTestMachine);
  row.requirement_verdict = RequirementVerdict{{}, false};
}

void make_new(LauncherApp& app, std::string_view id) {
  // Being new is the absence of this key. It has an effect only once the first start has set
  // seen_initialized, which the fixture's build has already done.
  app.settings.vakro.seen_apps.erase("vakro:" + std::string(id));
}

TEST(NavigationEntries, TheBuiltInCatalogueGivesTheFixedEntriesThenItsCategoriesByEnglishName) {
  StateFixture fixture;
  const std::vector<NavigationEntry> entries = navigation_entries(current_view(), fixture.app);
  // No "hidden" entry appears here because nothing is hidden. The category keys carry the English
  // name after the prefix, and the categories are sorted by it.
  EXPECT_EQ(keys_of(entries),
            (std::vector<std::string>{"all", "installed", "updates", "new", "category:Creative Studio",
                                      "category:Engineering", "category:Platform", "category:Productivity",
                                      "category:Security"}));
  EXPECT_EQ(entries[0].label, "All apps");
  EXPECT_EQ(entries[0].icon, "\u25A6");
  EXPECT_EQ(entries[3].icon, "\u2726");
  // Category entries have no icon, unlike the fixed ones checked above.
  EXPECT_EQ(entries[4].icon, "");
  EXPECT_EQ(entries[0].count, fixture.app.apps.size());
  // Only the launcher's own record has the category "Platform".
  EXPECT_EQ(entry_of(entries, "category:Platform").count, 0u);
  EXPECT_EQ(entry_of(entries, "category:Engineering").count, 1u);
  // A first start marks every app as seen.
  for (const NavigationEntry& entry : entries) EXPECT_FALSE(entry.emphasised) << entry.key;
}

TEST(NavigationEntries, HidingAnAppAddsTheHiddenEntryLastAndTakesTheAppOutOfEveryOtherSection) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  const std::string first = app.apps[0].id();
  // Made new before it is hidden, so that the emphasis can be seen moving from the "new" entry to
  // the "hidden" one.
  make_new(app, first);
  EXPECT_TRUE(entry_of(navigation_entries(current_view(), app), "new").emphasised);
  // Hidden apps are stored by bare id, whereas seen apps carry the "vakro:" prefix.
  app.settings.hidden.insert(first);

  const std::vector<NavigationEntry> entries = navigation_entries(current_view(), app);
  EXPECT_EQ(entries.back().key, "hidden");
  EXPECT_EQ(entries.back().label, "Hidden");
  EXPECT_EQ(entries.back().count, 1u);
  EXPECT_TRUE(entries.back().emphasised);  // its app is new
  // The count leaves out the hidden app even though its row is still in apps.
  EXPECT_EQ(entry_of(entries, "all").count, app.apps.size() - 1);
  EXPECT_EQ(entry_of(entries, "new").count, 0u);
  EXPECT_FALSE(entry_of(entries, "new").emphasised);
  EXPECT_TRUE(navigation_app_ids(current_view(), app, "new").empty());
  // The hidden section is the one place where the app is still listed.
  EXPECT_EQ(navigation_app_ids(current_view(), app, "hidden"), std::vector<std::string>{first});
}

TEST(NavigationEntries,
     UpdatesIsEmphasisedExactlyWhenItCountsAnAppAndNoAppIsNewBeforeTheFirstStartMarksThem) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  // Puts the state back to before the first start. With the seen set empty as well, a check of the
  // set alone would call every app new.
  app.settings.vakro.seen_initialized = false;
  app.settings.vakro.seen_apps.clear();
  EXPECT_FALSE(is_app_new(app, app.apps[0].id()));
  std::vector<NavigationEntry> entries = navigation_entries(current_view(), app);
  EXPECT_EQ(entry_of(entries, "new").count, 0u);
  for (const NavigationEntry& entry : entries) EXPECT_FALSE(entry.emphasised) << entry.key;

  make_installed(app.apps[1], "1.0.0", "2.0.0");
  // The earlier list does not follow the state, so it is built again after the row has changed.
  entries = navigation_entries(current_view(), app);
  EXPECT_EQ(entry_of(entries, "updates").count, 1u);
  EXPECT_TRUE(entry_of(entries, "updates").emphasised);  // although the app is not new
  // The same app is counted under "installed" too, but being installed is no reason for emphasis.
  EXPECT_FALSE(entry_of(entries, "installed").emphasised);
}

TEST(NavigationEntries, ASearchThatMatchesNothingCountsNothingAndListsNothing) {
  StateFixture fixture;
  fixture.app.pane_query = "qqqqzzzz";
  // The counts follow the search just as the lists do, so every entry drops to 0 while staying in
  // the pane.
  for (const NavigationEntry& entry : navigation_entries(current_view(), fixture.app))
    EXPECT_EQ(entry.count, 0u) << entry.key;
  EXPECT_TRUE(navigation_app_ids(current_view(), fixture.app, "all").empty());
  // A query of blanks alone counts as no query, so all the rows come back.
  fixture.app.pane_query = "   ";
  EXPECT_EQ(navigation_app_ids(current_view(), fixture.app, "all").size(), fixture.app.apps.size());
}

// The rows follow a catalogue put in force one pass later: for that pass
// they point into the record before, and the search still finds them.
TEST(NavigationEntries, TheRowsOfTheRecordBeforeAreSearchedByTheirIds) {
  StateFixture fixture;
  fixture.app.pane_query = "pdf";
  const std::vector<std::string> found = navigation_app_ids(current_view(), fixture.app, "all");
  ASSERT_EQ(found, (std::vector<std::string>{"raded"}));
  // Puts a new record with the same products in force without rebuilding the fixture's rows, which
  // therefore still point into the previous record.
  ASSERT_TRUE(catalog::apply_repository_catalog(catalog::builtin_catalog_products()).has_value());
  // Taken after the catalogue was applied, so this view reads the new record while the rows do
  // not.
  const ViewContext world = view_context({});
  // Guards the premise: if both were the same object, the case would pass without testing
  // anything.
  ASSERT_NE(&world.record().products[0], fixture.app.apps[0].product);
  // Matching rows to products by address would find nothing here; matching by id gives the same
  // "raded" as before.
  EXPECT_EQ(navigation_app_ids(world, fixture.app, "all"), found);
  EXPECT_EQ(entry_of(navigation_entries(world, fixture.app), "all").count, 1u);
}

TEST(NavigationMembership, EachSectionTakesItsRows) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  make_installed(app.apps[0], "1.0.0", "1.0.0");  // up to date
  make_installed(app.apps[1], "1.0.0", "2.0.0");  // update on offer
  // Reported without a version means known to be absent, as opposed to not yet known.
  app.apps[2].installed_reported = true;          // not installed
  app.apps[2].offer(release_of("1.0.0"), state::testing::kTestMachine);
  app.apps[2].requirement_verdict = RequirementVerdict{{}, false};
  make_new(app, app.apps[2].id());

  struct Case {
    std::string_view key;
    std::vector<bool> members;  // of rows 0, 1, 2
  };
  // Taken from row 0 itself, so the positive category check does not depend on which category that
  // product has.
  const std::string category = "category:" + app.apps[0].product->category;
  // Unrecognised keys differ by form: "unknown" behaves like "all", but a category key with an
  // empty or unmatched name takes no row.
  const Case cases[] = {
      {"all", {true, true, true}},          {"installed", {true, true, false}},
      {"updates", {false, true, false}},    {"new", {false, false, true}},
      {"hidden", {false, false, false}},    {"unknown", {true, true, true}},
      {"category:", {false, false, false}}, {"category:Nothing", {false, false, false}},
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < c.members.size(); ++i) {
      EXPECT_EQ(navigation_includes(current_view(), app, app.apps[i], c.key), c.members[i])
          << c.key << " row " << i;
    }
  }
  EXPECT_TRUE(navigation_includes(current_view(), app, app.apps[0], category));
  // Row 1 was a member of "updates" in the table above. Hiding it outweighs the waiting update and
  // leaves it to "hidden".
  app.settings.hidden.insert(app.apps[1].id());
  EXPECT_FALSE(navigation_includes(current_view(), app, app.apps[1], "updates"));
  EXPECT_TRUE(navigation_includes(current_view(), app, app.apps[1], "hidden"));
}

TEST(NavigationMembers, FollowTheCatalogueOrderAndKeepOnlyTheMatches) {
  StateFixture fixture;
  const LauncherApp& app = fixture.app;
  const std::vector<std::string> all = navigation_app_ids(current_view(), app, "all");
  ASSERT_EQ(all.size(), app.apps.size());
  for (std::size_t i = 1; i < all.size(); ++i) {
    // Equal orders are allowed, since products may share an order value.
    EXPECT_LE(catalogue_order_of(current_view(), all[i - 1]), catalogue_order_of(current_view(), all[i]));
  }
  // The matches choose; their own order does not.
  const std::vector<std::string> two{all[2], all[0]};
  // The matches arrive as third, first and come back as first, third.
  EXPECT_EQ(navigation_members(current_view(), app, "all", two), (std::vector<std::string>{all[0], all[2]}));
  // An empty match list means that nothing matched, not that no filter applies.
  EXPECT_TRUE(navigation_members(current_view(), app, "all", {}).empty());
}

TEST(NavigationSteps, UpAndDownStayWithinTheEntries) {
  const std::vector<NavigationEntry> entries{{"all", "", ""}, {"installed", "", ""}, {"updates", "", ""}};
  struct Case {
    std::string_view selected;
    int step;
    std::string_view expected;
  };
  // The ends clamp instead of wrapping round. A selection that no longer exists counts as the
  // first entry: from "gone", +1 lands on "installed" and -1 stays at "all".
  const Case cases[] = {
      {"all", +1, "installed"}, {"installed", -1, "all"},  {"updates", +1, "updates"},
      {"all", -1, "all"},       {"gone", +1, "installed"}, {"gone", -1, "all"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(step_navigation(entries, c.selected, c.step), c.expected) << c.selected << " " << c.step;
  }
}

// A card shown at these input times; nothing else changes in between.
struct SeenCase {
  std::string_view name;
  std::string_view section;
  std::vector<double> shown_at;
  // One expected step for each time in shown_at, in the same order.
  std::vector<SeenTimerStep> steps;
};

// Lets the test framework print a case by its name instead of dumping the bytes of the struct.
void PrintTo(const SeenCase& c, std::ostream* out) {
  *out << c.name;
}

class SeenTimer : public ::testing::TestWithParam<SeenCase> {};

TEST_P(SeenTimer, StepsAsTheCardShows) {
  const SeenCase& c = GetParam();
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  const std::string id = app.apps[0].id();
  make_new(app, id);
  app.settings.vakro.selected_navigation = std::string(c.section);
  // Shared by all steps of the case: each call continues from the start time that the previous one
  // left here.
  CardSeenTimes times;
  std::vector<SeenTimerStep> steps;
  for (const double now : c.shown_at) steps.push_back(advance_seen_timer(app, times, id, true, now));
  EXPECT_EQ(steps, c.steps);
  // The app stays new until the timer reports Seen. An empty list of steps is tested first, as
  // back() needs an element.
  EXPECT_EQ(is_app_new(app, id), c.steps.empty() || c.steps.back() != SeenTimerStep::Seen);
}

using enum SeenTimerStep;
INSTANTIATE_TEST_SUITE_P(
    Cases, SeenTimer,
    ::testing::Values(
        SeenCase{"OneSecondInAll",
                 "all",
                 {0.0, 0.2, 0.4, 0.6, 0.8, 1.0},
                 {Running, Running, Running, Running, Running, Seen}},
        SeenCase{
            "OneSecondInNew", "new", {5.0, 5.25, 5.5, 5.75, 6.0}, {Running, Running, Running, Running, Seen}},
        SeenCase{"OneSecondInACategory",
                 "category:Creative Studio",
                 {0.0, 0.2, 0.4, 0.6, 0.8, 1.0},
                 {Running, Running, Running, Running, Running, Seen}},
        SeenCase{
            "InstalledKeepsItNew", "installed", {0.0, 0.5, 1.0, 1.5}, {Stopped, Stopped, Stopped, Stopped}},
        SeenCase{"UpdatesKeepsItNew", "updates", {0.0, 0.5, 1.0, 1.5}, {Stopped, Stopped, Stopped, Stopped}},
        // 0.5 to 1.0 is a gap: the second showing needs its own full second.
        SeenCase{"AGapRestarts",
                 "all",
                 {0.0, 0.25, 0.5, 1.0, 1.25, 1.5, 1.75, 2.0},
                 {Running, Running, Running, Running, Running, Running, Running, Seen}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SeenTimerEligibility, AnOpenDialogTheDrawerOrACardOffScreenStopsTheTimerAndForgetsIt) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  const std::string id = app.apps[0].id();
  make_new(app, id);
  EXPECT_EQ(entry_of(navigation_entries(current_view(), app), "new").count, 1u);
  CardSeenTimes times;
  ASSERT_EQ(advance_seen_timer(app, times, id, true, 0.0), SeenTimerStep::Running);
  ASSERT_TRUE(times.contains("vakro:" + id));

  // Stopping also erases the start time; otherwise the 0.1 seconds already shown would count
  // towards the next showing.
  EXPECT_EQ(advance_seen_timer(app, times, id, false, 0.1), SeenTimerStep::Stopped);
  EXPECT_TRUE(times.empty());
  EXPECT_EQ(advance_seen_timer(app, times, id, true, 0.2), SeenTimerStep::Running);
  // An open dialog stops the timer even though the card is still reported as on screen.
  app.open_dialog = dialogs::Settings{};
  EXPECT_EQ(advance_seen_timer(app, times, id, true, 0.3), SeenTimerStep::Stopped);
  app.open_dialog.reset();
  // A selected app means the drawer is open, which stops the timer in the same way.
  app.selected_app = id;
  EXPECT_EQ(advance_seen_timer(app, times, id, true, 0.4), SeenTimerStep::Stopped);
  app.selected_app.reset();
  // Back on screen at 0.5: it starts anew, so 1.4 is too early and 1.5 is not.
  for (double now = 0.5; now < 1.45; now += 0.1) {
    // Repeated additions of 0.1 drift slightly, so the loop's bound of 1.45 lies between the last
    // pass at 1.4 and the final step at 1.5.
    EXPECT_EQ(advance_seen_timer(app, times, id, true, now), SeenTimerStep::Running) << now;
  }
  // Both ends are exact: the restart was at 0.5 and 1.5 - 0.5 is exactly 1 second, so reaching the
  // limit is enough.
  EXPECT_EQ(advance_seen_timer(app, times, id, true, 1.5), SeenTimerStep::Seen);
  // The step itself marks the app as seen; the caller has nothing more to store.
  EXPECT_FALSE(is_app_new(app, id));
  // The sections see it at once.
  EXPECT_EQ(entry_of(navigation_entries(current_view(), app), "new").count, 0u);
  EXPECT_FALSE(navigation_includes(current_view(), app, app.apps[0], "new"));
  // Seen: no timer any more.
  EXPECT_EQ(advance_seen_timer(app, times, id, true, 1.6), SeenTimerStep::Stopped);
  // A finished timer leaves no entry behind, so the map does not grow with the cards already seen.
  EXPECT_TRUE(times.empty());
}

}  // namespace
}  // namespace vakro::ui::state
