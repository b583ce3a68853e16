// What a card and a framed row say about an app, and where the grid puts
// each card.
#include "ui/state/card_view.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/state_fakes.h"
#include "text/language.h"
#include "text/translate.h"

namespace vakro::ui::state {
namespace {

using namespace testing;

// Neighbours overlap by one unit, so n cards of width w cover n * w - (n - 1). With three columns
// over 960 that gives w = 962 / 3, about 320.67. Heights follow the same rule: two rows of 404
// take 2 * 404 - 1 = 807, and two rows of 280 take 2 * 279 + 1 = 559. The last three cases fix the
// odd widths: zero, NaN and negative input still give one column, and the width is passed through
// as the card width.
TEST(CardGrid, ColumnsFillTheWidthAndNeighboursShareTheirBorder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float width;
    std::size_t count;
    bool signed_channel;
    std::size_t columns;
    std::size_t rows;
    float card_width;
    float height;
  };
  const Case cases[] = {
      {"narrower than a column", 300, 1, true, 1, 1, 300, 404},
      {"three columns", 960, 3, true, 3, 1, 962.0f / 3, 404},
      {"five apps in three columns", 960, 5, true, 3, 2, 962.0f / 3, 807},
      {"release-feed cards are lower", 960, 5, false, 3, 2, 962.0f / 3, 2 * 279 + 1},
      {"just short of two columns", 639, 2, true, 1, 2, 639, 807},
      {"no width", 0, 2, true, 1, 2, 0, 807},
      {"a width that is no number", nan, 1, true, 1, 1, nan, 404},
      {"negative", -50, 1, true, 1, 1, -50, 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CardGrid grid = card_grid(c.width, c.count, c.signed_channel);
    EXPECT_EQ(grid.columns, c.columns);
    EXPECT_EQ(grid.rows, c.rows);
    // NaN compares unequal to itself, so EXPECT_FLOAT_EQ would fail even when the grid returns the
    // expected NaN.
    if (std::isnan(c.card_width)) {
      EXPECT_TRUE(std::isnan(grid.card_width));
    } else {
      EXPECT_FLOAT_EQ(grid.card_width, c.card_width);
    }
    EXPECT_FLOAT_EQ(grid.height(), c.height);
  }
  // A width beyond any count saturates instead of wrapping.
  EXPECT_EQ(card_grid(std::numeric_limits<float>::infinity(), 1, true).columns,
            std::numeric_limits<std::size_t>::max());
}

// The shared border makes the pitch one less than the card width. The third card starts at 2 *
// 319.67 = 639.33 and adds 320.67, which lands on 960. Mirroring puts card 0 in that same last
// column.
TEST(CardGrid, TheThirdOfThreeCardsEndsAtTheGridsRightEdge) {
  const CardGrid grid = card_grid(960, 3, true);
  EXPECT_NEAR(grid.pitch_x(), 319.67f, 0.005f);
  EXPECT_NEAR(grid.card_width, 320.67f, 0.005f);
  EXPECT_FLOAT_EQ(card_place(grid, 2, false).x + grid.card_width, 960);
  EXPECT_FLOAT_EQ(card_place(grid, 0, true).x + grid.card_width, 960);
}

// Mirroring flips the column and leaves the row alone. Card 4 of three columns is in row 1, column
// 1; flipped, that is 3 - 1 - 1 = 1, so x is still one pitch, and y is the row pitch of 404 - 1 =
// 403.
TEST(CardGrid, MirroredColumnsStartAtTheRightAndRowsStillRunDown) {
  const CardGrid grid = card_grid(960, 5, true);
  const float pitch = grid.pitch_x();
  struct Case {
    std::size_t index;
    bool mirrored;
    CardPlace place;
  };
  const Case cases[] = {
      {0, false, {0, 0}},        {2, false, {2 * pitch, 0}}, {3, false, {0, 403}},
      {0, true, {2 * pitch, 0}}, {2, true, {0, 0}},          {4, true, {pitch, 403}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.index << (c.mirrored ? " mirrored" : ""));
    const CardPlace place = card_place(grid, c.index, c.mirrored);
    EXPECT_FLOAT_EQ(place.x, c.place.x);
    EXPECT_FLOAT_EQ(place.y, c.place.y);
  }
}

class CardViewTest : public ::testing::Test {
 protected:
  AppRow& row() { return state.app.apps.front(); }
  // A view is built afresh on each call, so a test has to call this again after changing the row
  // or the language.
  CardView view() { return card_view(current_view(), state.app, row()); }
  StateFixture state;
};

TEST_F(CardViewTest, ThePositionTagCountsFromOneInTheRecordsTable) {
  EXPECT_EQ(view().position_tag, "#1");
  EXPECT_EQ(card_view(current_view(), state.app, state.app.apps.at(2)).position_tag, "#3");
  // A copy, so that changing the id leaves the product behind row() as it was.
  catalog::KnownProduct stranger = *row().product;
  stranger.id = "not-in-the-table";
  AppRow outside = fresh_app_row(stranger);
  EXPECT_EQ(card_view(current_view(), state.app, outside).position_tag, "");
}

// The error text carries both languages around a slash, English first. The view picks the half for
// the current language, so "E" is expected here and the Arabic letter after the switch below.
TEST_F(CardViewTest, AFailedCheckShowsItsHalfInTheTooltipUnderTheStatusAndOnceInTheCard) {
  row().offer(backend::ReleaseError{"E / \u0639"}, state::testing::kTestMachine);
  CardView shown = view();
  EXPECT_EQ(shown.status_tooltip, "Couldn't check for updates: E");
  EXPECT_EQ(shown.check_error, "E");
  EXPECT_EQ(shown.notice, "E");                  // the framed row's notice
  EXPECT_EQ(shown.card_notice(), std::nullopt);  // the card says it once, under the status line

  text::set_language(*text::language_by_code("ar"));
  const std::string_view arabic = text::tr("Couldn't check for updates: {f}");
  // If the lookup fell back to the English key, the comparison below would pass without any Arabic
  // text being involved.
  ASSERT_NE(arabic, "Couldn't check for updates: {f}");
  shown = view();
  EXPECT_EQ(shown.status_tooltip, text::fill_placeholders(arabic, {{"f", "\u0639"}}));
  EXPECT_EQ(shown.check_error, "\u0639");
}

// A block replaces the check error with the issue text, but it needs an answer from the release
// check first: with no release information the status stays at checking and no issue is listed. A
// verdict that only warns adds no notice.
TEST_F(CardViewTest, ABlockedBuildMovesTheStatusToTheBuildStatusAndListsTheIssues) {
  struct Case {
    const char* name;
    ReleaseState release;
    bool blocked;
    std::string status;
    std::optional<std::string> check_error;
    std::optional<std::string> notice;
  };
  const Case cases[] = {
      {"release, blocked", catalog::Release(release_of("1.0.0")), true, "", std::nullopt,
       "Needs more memory"},
      {"failed check, blocked", backend::ReleaseError{"E / \u0639"}, true, "", std::nullopt,
       "Needs more memory"},
      {"release, warned only", catalog::Release(release_of("1.0.0")), false, "Available to install",
       std::nullopt, std::nullopt},
      {"no release information", std::nullopt, true, "Checking\u2026", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    row().installed_reported = true;
    row().offer(c.release, state::testing::kTestMachine);
    // Assigned after the offer, so this verdict is the one the view reads, whatever offering a
    // release does to the row. The cases share one row, and both values are replaced each round.
    row().requirement_verdict =
        RequirementVerdict{{{"Needs more memory", "\u064a\u062d\u062a\u0627\u062c"}}, c.blocked};
    const CardView shown = view();
    // An empty status marks the blocked cases, where the status line is blank and the availability
    // carries the message instead.
    if (!c.status.empty()) {
      EXPECT_EQ(shown.status_text, shown.availability);
    } else {
      EXPECT_EQ(shown.status_text, "");
      EXPECT_EQ(shown.availability, "Build blocked");
    }
    EXPECT_EQ(shown.check_error, c.check_error);
    EXPECT_EQ(shown.notice, c.notice);
    EXPECT_EQ(shown.card_notice(), c.notice);
  }
}

// The switch needs both an installed app and a catalogue that can install. Stored consent counts
// only while the switch shows: the last two cases store true and still expect it off. An app with
// no stored choice reads as off.
TEST_F(CardViewTest, TheSwitchShowsForInstalledAppsWithTheStoredConsent) {
  struct Case {
    const char* name;
    bool can_install;
    bool installed;
    std::optional<bool> stored;
    bool shows;
    bool on;
  };
  const Case cases[] = {
      {"installed, never chosen", true, true, std::nullopt, true, false},
      {"installed, chosen on", true, true, true, true, true},
      {"installed, chosen off", true, true, false, true, false},
      {"not installed", true, false, true, false, false},
      {"apps cannot be installed here", false, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.app.can_install = c.can_install;
    row().installed = c.installed ? std::optional(installed_at("1.0.0")) : std::nullopt;
    // The settings outlive each case, so an earlier choice has to go before the next one is
    // stored.
    state.app.settings.vakro.auto_update_apps.clear();
    if (c.stored) state.app.settings.vakro.auto_update_apps[row().id()] = *c.stored;
    const CardView shown = view();
    EXPECT_EQ(shown.shows_switch, c.shows);
    EXPECT_EQ(shown.switch_on, c.on);
  }
}

TEST_F(CardViewTest, TheReleaseFeedCatalogueShowsTheActivityAndNoNotice) {
  StateFixture feed;
  AppRow& first = feed.app.apps.front();
  first.offer(backend::ReleaseError{"E / \u0639"}, state::testing::kTestMachine);
  const CardView shown = card_view(feed_view(), feed.app, first);
  // In this view the status line repeats the activity text, and the failed check is left to the
  // tooltip, with no check error or notice beside it.
  EXPECT_EQ(shown.status_text, shown.activity.text);
  EXPECT_EQ(shown.status_tooltip, "Couldn't check for updates: E");
  EXPECT_EQ(shown.check_error, std::nullopt);
  EXPECT_EQ(shown.notice, std::nullopt);
}

}  // namespace
}  // namespace vakro::ui::state
