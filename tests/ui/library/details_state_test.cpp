// The details drawer's pure state and geometry as tables: the lead picture
// for an index past the list, the one fetch when an app opens, the picture
// sources, the keys, and the drawer's, scrim's and lightbox's places.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/details_record.h"
#include "support/state_fakes.h"
#include "ui/library/details_geometry.h"
#include "ui/state/details_click.h"
#include "ui/state/details_view.h"

namespace vakro::ui {
namespace {

using state::testing::current_view;
using state::testing::StateFixture;
namespace requests = backend::requests;
namespace shots = state::screenshots;

// ---- index maths ----

TEST(DetailsPictureIndex, AnIndexPastTheListLeadsWithTheLastPicture) {
  // An index past the end is clamped to the last picture, not wrapped: 7 of three leads with 2,
  // where 7 % 3 would give 1. Stepping starts from the clamped lead, so next goes from 2 to 0 and
  // previous to 1, and the largest index behaves the same. An empty list gives 0 throughout,
  // without computing n - 1.
  struct Case {
    std::string_view name;
    std::uint64_t index;
    std::size_t n;
    std::size_t lead;
    std::uint64_t next;
    std::uint64_t previous;
  };
  constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
  const std::vector<Case> cases{
      {"first of three", 0, 3, 0, 1, 2}, {"last of three", 2, 3, 2, 0, 1},
      {"seven of three", 7, 3, 2, 0, 1}, {"largest index of three", kHuge, 3, 2, 0, 1},
      {"second of two", 1, 2, 1, 0, 0},  {"only picture", 0, 1, 0, 0, 0},
      {"no pictures", 4, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(state::lead_index(c.index, c.n), c.lead) << c.name;
    EXPECT_EQ(state::next_picture(c.index, c.n), c.next) << c.name;
    EXPECT_EQ(state::previous_picture(c.index, c.n), c.previous) << c.name;
  }
}

// The counter takes a zero-based lead and prints it from one, so index 7 of three becomes lead 2
// and reads 3/3. A single picture drops the counter, while an empty caption keeps the separator.
TEST(DetailsPictureIndex, CounterNamesTheLeadPicture) {
  const std::size_t lead = state::lead_index(7, 3);
  EXPECT_EQ(state::picture_counter("Caption 3", lead, 3), "Caption 3 \u00B7 3/3");
  EXPECT_EQ(state::picture_counter("Caption 1", 0, 1), "Caption 1");
  EXPECT_EQ(state::picture_counter("", 0, 2), " \u00B7 1/2");
}

TEST(DetailsSlide, EaseOutCubicStaysWithinZeroAndOne) {
  const std::vector<std::pair<float, float>> cases{
      {0.0f, 0.0f}, {0.5f, 0.875f}, {1.0f, 1.0f}, {-1.0f, 0.0f}, {2.0f, 1.0f}};
  for (const auto& [x, p] : cases) EXPECT_FLOAT_EQ(state::ease_out_cubic(x), p) << x;
}

// ---- opening an app ----

enum class Cached : std::uint8_t { Absent, Loading, Loaded, Failed };

// Absent shares the Failed result just to complete the switch; the test below skips absent
// pictures instead of inserting an entry for them.
state::ScreenshotEntry entry_of(Cached cached) {
  switch (cached) {
    case Cached::Loading:
      return shots::Loading{};
    case Cached::Loaded:
      return shots::Loaded{std::make_shared<const std::vector<std::uint8_t>>(3, 0xFF)};
    case Cached::Failed:
    case Cached::Absent:
      break;
  }
  return shots::Failed{"HTTP 404"};
}

// Reads the cache back as the enum used in the tables. It uses find, since looking up with the
// index operator would insert an entry and turn an absent picture into a present one. What is
// neither loading nor loaded counts as failed.
Cached cached_in(const state::LauncherApp& app, const std::string& id, const std::string& name) {
  const auto found = app.screenshots.find({id, name});
  if (found == app.screenshots.end()) return Cached::Absent;
  if (std::holds_alternative<shots::Loading>(found->second)) return Cached::Loading;
  if (std::holds_alternative<shots::Loaded>(found->second)) return Cached::Loaded;
  return Cached::Failed;
}

TEST(DetailsOpen, MissingAndFailedPicturesAreAskedForInOneRequest) {
  static const catalog::Brand record = vakro::testing::details_record();
  vakro::testing::install_details_record(record);
  const std::string pictured = vakro::testing::first_product_id();
  const std::string bare = record.products.at(1).id;
  // The case without pictures depends on this product having an empty list.
  ASSERT_TRUE(catalog::product_details(bare)->screenshots.empty());
  struct Case {
    std::string_view name;
    std::string id;
    std::vector<Cached> before;  // shot-1.. of the first product
    bool already_shown;          // reopened while it slides out
    std::size_t requests;
    std::vector<Cached> after;
  };
  using enum Cached;
  // Absent and failed pictures become Loading under a single request, while loaded and loading
  // ones stay as they are. One absent picture among two loading ones is enough to send a request;
  // none missing means no request. Reopening the app that is still shown asks for nothing, even
  // with a failed picture.
  const std::vector<Case> cases{
      {"loaded, loaded, failed", pictured, {Loaded, Loaded, Failed}, false, 1, {Loaded, Loaded, Loading}},
      {"all loaded", pictured, {Loaded, Loaded, Loaded}, false, 0, {Loaded, Loaded, Loaded}},
      {"none cached", pictured, {Absent, Absent, Absent}, false, 1, {Loading, Loading, Loading}},
      {"still loading", pictured, {Loading, Absent, Loading}, false, 1, {Loading, Loading, Loading}},
      {"already asked", pictured, {Loading, Loading, Loading}, false, 0, {Loading, Loading, Loading}},
      {"no pictures", bare, {Failed, Failed, Failed}, false, 0, {Failed, Failed, Failed}},
      {"reopened while sliding out", pictured, {Loaded, Loaded, Failed}, true, 0, {Loaded, Loaded, Failed}},
  };
  for (const Case& c : cases) {
    StateFixture fixture;
    state::LauncherApp& app = fixture.app;
    // Entries go under the first product in each case, so the run for the product without pictures
    // also shows that another product's failed entries are left alone.
    for (std::size_t i = 0; i < c.before.size(); ++i) {
      if (c.before[i] != Absent)
        app.screenshots.insert_or_assign({pictured, "shot-" + std::to_string(i + 1)}, entry_of(c.before[i]));
    }
    // selected_app is the app asked for and details_shown the one already taken up. Opening is
    // detected by the two differing, so setting both makes a reopened app look unchanged.
    app.selected_app = c.id;
    if (c.already_shown) app.details_shown = c.id;
    // Leftovers from an earlier app, chosen to differ from the starting values so that a reset can
    // be told from no change.
    app.picture_index = 5;
    app.lightbox_open = true;
    const bool taken = state::take_opened_app(current_view(), app);
    EXPECT_EQ(taken, !c.already_shown) << c.name;
    const auto sent = fixture.host->sent<requests::FetchScreenshots>();
    ASSERT_EQ(sent.size(), c.requests) << c.name;
    if (!sent.empty()) {
      EXPECT_EQ(sent.front().product_id, c.id) << c.name;
    }
    for (std::size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_EQ(cached_in(app, pictured, "shot-" + std::to_string(i + 1)), c.after[i]) << c.name << " " << i;
    }
    EXPECT_EQ(app.details_shown, c.id) << c.name;
    // A new app starts from its first picture, the lightbox closed.
    EXPECT_EQ(app.picture_index, c.already_shown ? 5u : 0u) << c.name;
    EXPECT_EQ(app.lightbox_open, c.already_shown) << c.name;
    // A second frame with the same app asks nothing more.
    EXPECT_FALSE(state::take_opened_app(current_view(), app)) << c.name;
    EXPECT_EQ(fixture.host->sent<requests::FetchScreenshots>().size(), c.requests) << c.name;
  }
}

// With nothing selected, details_shown keeps its app, so a drawer that is sliding out still has
// something to show. The test relies on the fixture starting without a selected app.
TEST(DetailsOpen, NothingIsTakenWhileNoAppIsSelected) {
  StateFixture fixture;
  fixture.app.details_shown = "x";
  EXPECT_FALSE(state::take_opened_app(current_view(), fixture.app));
  EXPECT_EQ(fixture.app.details_shown, "x");
  EXPECT_TRUE(fixture.host->sent<requests::FetchScreenshots>().empty());
}

// ---- picture sources ----

TEST(DetailsPictures, OnlyLoadedPicturesHaveAnAddress) {
  StateFixture fixture;
  state::LauncherApp& app = fixture.app;
  const auto bytes =
      std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF});
  app.screenshots.insert_or_assign({"photo", "loaded"}, shots::Loaded{bytes});
  // A loaded entry may hold a null pointer; it must count as having no picture, although its state
  // says loaded.
  app.screenshots.insert_or_assign({"photo", "empty"}, shots::Loaded{nullptr});
  app.screenshots.insert_or_assign({"photo", "loading"}, shots::Loading{});
  app.screenshots.insert_or_assign({"photo", "failed"}, shots::Failed{"HTTP 404 / \u062E\u0637\u0623"});

  const auto source = state::screenshot_uri(app, "photo", "loaded");
  ASSERT_TRUE(source);
  EXPECT_EQ(source->uri, "bytes://screenshots/photo/loaded.jpg");
  EXPECT_EQ(source->bytes, bytes);  // shared, not copied
  for (const std::string_view name : {"empty", "loading", "failed", "absent"}) {
    EXPECT_FALSE(state::screenshot_uri(app, "photo", name)) << name;
  }
  // The cache key is the product and the picture name together, so the same name under another
  // product finds nothing.
  EXPECT_FALSE(state::screenshot_uri(app, "other", "loaded"));
  // The error comes back whole, with both language halves; choosing a half is left to the caller.
  EXPECT_EQ(state::screenshot_error(app, "photo", "failed"), "HTTP 404 / \u062E\u0637\u0623");
  for (const std::string_view name : {"loaded", "loading", "absent"}) {
    EXPECT_FALSE(state::screenshot_error(app, "photo", name)) << name;
  }
}

// The check covers the first three bytes, FF D8 FF, so exactly three bytes pass. Two matching
// bytes and an empty buffer must be refused by length before the third byte is read.
TEST(DetailsPictures, OnlyJpegMagicCountsAsAPicture) {
  const std::vector<std::pair<std::vector<std::uint8_t>, bool>> cases{
      {{0xFF, 0xD8, 0xFF, 0xE0, 0x00}, true},     {{0xFF, 0xD8, 0xFF}, true},    {{0xFF, 0xD8}, false},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A}, false}, {{'<', 's', 'v', 'g'}, false}, {{}, false},
  };
  for (const auto& [bytes, jpeg] : cases) EXPECT_EQ(state::looks_like_jpeg(bytes), jpeg) << bytes.size();
}

// ---- keys ----

TEST(DetailsKeys, EscapeClosesTheLightboxFirstAndArrowsStepUnlessTyping) {
  catalog::ProductDetails three = vakro::testing::details_record().details.front();
  // The expected indices in the table are worked out for three pictures, so another count would
  // make them meaningless.
  ASSERT_EQ(three.screenshots.size(), 3u);
  catalog::ProductDetails one = three;
  one.screenshots.resize(1);
  struct Case {
    std::string_view name;
    const catalog::ProductDetails* details;
    std::uint64_t index;
    bool lightbox;
    state::DrawerKeys keys;
    bool text_focus;
    std::uint64_t index_after;
    bool lightbox_after;
    bool still_selected;
  };
  // Escape closes one layer at a time: an open lightbox first, leaving the app selected, and
  // otherwise the drawer by clearing the selection. Arrows wrap and start from the clamped lead,
  // so left from 7 goes through 2 to 1. Right and left in one frame cancel out, a single picture
  // stays put, and a focused text field blocks the arrows.
  const std::vector<Case> cases{
      {"left from the first", &three, 0, false, {.left = true}, false, 2, false, true},
      {"right from the first", &three, 0, false, {.right = true}, false, 1, false, true},
      {"right then left", &three, 1, false, {.right = true, .left = true}, false, 1, false, true},
      {"right from seven", &three, 7, false, {.right = true}, false, 0, false, true},
      {"left from seven", &three, 7, false, {.left = true}, false, 1, false, true},
      {"arrows while typing", &three, 0, false, {.right = true}, true, 0, false, true},
      {"arrows with one picture", &one, 0, false, {.right = true, .left = true}, false, 0, false, true},
      {"escape with the lightbox open", &three, 1, true, {.escape = true}, false, 1, false, true},
      {"escape with the lightbox closed", &three, 1, false, {.escape = true}, false, 1, false, false},
      {"arrows in the lightbox", &three, 2, true, {.right = true}, false, 0, true, true},
  };
  for (const Case& c : cases) {
    state::DrawerState drawer{"photo", "photo", c.index, c.lightbox};
    state::apply_drawer_keys(drawer, *c.details, c.keys, c.text_focus);
    EXPECT_EQ(drawer.picture_index, c.index_after) << c.name;
    EXPECT_EQ(drawer.lightbox_open, c.lightbox_after) << c.name;
    EXPECT_EQ(drawer.selected_app.has_value(), c.still_selected) << c.name;
  }
}

// ---- clicks ----

TEST(DrawerClicks, EachClickChangesItsOnePartOfTheDrawer) {
  struct Case {
    std::string_view name;
    state::DrawerClick click;
    bool still_selected;
    std::uint64_t index_after;
    bool lightbox_after;
  };
  // An unset picture index has to differ from index 0: the empty click leaves the drawer at 1,
  // while the lightbox arrow really moves it to 0.
  const std::vector<Case> cases{
      {"nothing", {}, true, 1, false},
      {"the close button", {.close = true}, false, 1, false},
      {"a thumbnail", {.pictures = {.picture_index = 2}}, true, 2, false},
      {"the lead picture", {.pictures = {.lightbox_open = true}}, true, 1, true},
      {"an arrow of the lightbox", {.pictures = {.picture_index = 0, .lightbox_open = true}}, true, 0, true},
  };
  for (const Case& c : cases) {
    state::DrawerState drawer{"photo", "photo", 1, false};
    state::apply_drawer_click(drawer, c.click);
    EXPECT_EQ(drawer.selected_app.has_value(), c.still_selected) << c.name;
    // Closing clears the selection but keeps the shown app, the same split that opening an app
    // relies on.
    EXPECT_EQ(drawer.details_shown, "photo") << c.name;
    EXPECT_EQ(drawer.picture_index, c.index_after) << c.name;
    EXPECT_EQ(drawer.lightbox_open, c.lightbox_after) << c.name;
  }
}

TEST(DetailsPass, TheDrawersStateGoesBackBeforeTheActionActs) {
  namespace clicks = state::library_clicks;
  // Its index and lightbox differ from the values the app starts with below, so a write-back shows
  // up in both fields.
  const state::DrawerState closed{std::nullopt, "photo", 2, false};
  struct Case {
    std::string_view name;
    state::DetailsPass pass;
    std::optional<std::string> selected_after;
    std::uint64_t index_after;
    bool lightbox_after;
    std::size_t switches_sent;
  };
  // The order matters in the third case: had the action run first, the closed state's empty
  // selection would overwrite "other". A pass without a drawer state leaves the app's fields
  // alone, as the switch case shows with index 1 and the lightbox still open. Choosing another app
  // does not reset the picture index here; that happens when the opened app is taken up.
  const std::vector<Case> cases{
      {"nothing changed", {}, "photo", 1, true, 0},
      {"closed", {closed, std::nullopt}, std::nullopt, 2, false, 0},
      {"closed, then another app chosen", {closed, clicks::SelectApp{"other"}}, "other", 2, false, 0},
      {"the automatic updates switch",
       {std::nullopt, clicks::SetAutoUpdate{"photo", true}},
       "photo",
       1,
       true,
       1},
  };
  for (const Case& c : cases) {
    StateFixture fixture;
    state::LauncherApp& app = fixture.app;
    app.selected_app = "photo";
    app.details_shown = "photo";
    app.picture_index = 1;
    app.lightbox_open = true;
    state::apply_details_pass(current_view(), app, fixture.context, c.pass);
    EXPECT_EQ(app.selected_app, c.selected_after) << c.name;
    EXPECT_EQ(app.details_shown, "photo") << c.name;
    EXPECT_EQ(app.picture_index, c.index_after) << c.name;
    EXPECT_EQ(app.lightbox_open, c.lightbox_after) << c.name;
    EXPECT_EQ(fixture.host->sent<requests::SetAutoUpdate>().size(), c.switches_sent) << c.name;
  }
}

// ---- geometry ----

const Rect kScreen = Rect::from_min_size({0, 0}, {1120, 760});

// Half the window is held to 440..680, and the window itself is the final limit. 800 gives 400,
// raised to 440; 2000 gives 1000, cut to 680; a 400 window first gets 440 and is then cut back to
// 400.
TEST(DetailsGeometry, DrawerIsHalfTheWindowWithinItsBounds) {
  const std::vector<std::pair<float, float>> cases{{800, 440}, {1000, 500}, {2000, 680}, {400, 400}, {0, 0}};
  for (const auto& [window, width] : cases) EXPECT_FLOAT_EQ(library::drawer_width(window), width) << window;
}

// The drawer keeps its full width and moves: its left edge is 1120 - 560 * p, so at 0.5 it spans
// 840 to 1400 and runs past the window. Vertically it lies between 48 and 760 - 34 = 726. The
// scrim covers the whole width from the start.
TEST(DetailsGeometry, DrawerSlidesInFromTheRightBetweenTitleBarAndFooter) {
  const library::DrawerPlace open = library::drawer_place(kScreen, 1.0f);
  EXPECT_EQ(open.scrim, (Rect{{0, 48}, {1120, 726}}));
  EXPECT_EQ(open.drawer, (Rect{{560, 48}, {1120, 726}}));
  const library::DrawerPlace half = library::drawer_place(kScreen, 0.5f);
  EXPECT_EQ(half.drawer, (Rect{{840, 48}, {1400, 726}}));
  EXPECT_FLOAT_EQ(library::drawer_place(kScreen, 0.0f).drawer.min.x, 1120);
  // A window shorter than its bars leaves a drawer of no height, not a negative one.
  const library::DrawerPlace squat = library::drawer_place(Rect::from_min_size({0, 0}, {500, 60}), 1.0f);
  // The lower edge would be at 60 - 34 = 26, above the upper one at 48, so the height has to be
  // clamped to zero.
  EXPECT_FLOAT_EQ(squat.drawer.height(), 0);
  EXPECT_FLOAT_EQ(squat.drawer.width(), 440);
}

TEST(DetailsGeometry, ScrimAndShadowAlphaFollowTheTheme) {
  struct Case {
    float p;
    bool dark;
    std::uint8_t alpha;
  };
  // Alpha is progress times 170 in the dark theme or 105 in the light one, rounded: 0.5 * 105 =
  // 52.5 becomes 53. Progress is clamped first, because 2 * 170 = 340 would not fit in eight bits.
  const std::vector<Case> cases{{1, true, 170},    {1, false, 105}, {0, true, 0},  {0.5f, true, 85},
                                {0.5f, false, 53}, {2, true, 170},  {-1, false, 0}};
  for (const Case& c : cases) EXPECT_EQ(library::scrim_alpha(c.p, c.dark), c.alpha) << c.p << " " << c.dark;
  EXPECT_EQ(library::shadow_alpha(true), 140);
  EXPECT_EQ(library::shadow_alpha(false), 36);
}

TEST(DetailsGeometry, LightboxBoxIsCentredSixteenByTenAndBounded) {
  struct Case {
    Vec2 screen;
    Vec2 box;
  };
  // The width is the screen's less 224, at most 1400, and the height is 10/16 of it: 1000 gives
  // 776 by 485. On a low screen the height decides instead, so 308 leads to a width of 308 * 1.6 =
  // 492.8. Where no room is left the width stops at 1, which keeps the box from turning negative.
  const std::vector<Case> cases{
      {{1000, 700}, {776, 485}},    {{900, 700}, {676, 422.5f}}, {{3000, 2000}, {1400, 875}},
      {{2000, 500}, {492.8f, 308}}, {{200, 700}, {1, 0.625f}},   {{100, 100}, {1, 0.625f}},
  };
  for (const Case& c : cases) {
    // The screen starts away from the origin, so a box centred without adding the screen's offset
    // would fail.
    const Rect screen = Rect::from_min_size({10, 20}, c.screen);
    const Rect box = library::lightbox_box(screen);
    EXPECT_NEAR(box.width(), c.box.x, 0.01) << c.screen.x << "x" << c.screen.y;
    EXPECT_NEAR(box.height(), c.box.y, 0.01) << c.screen.x << "x" << c.screen.y;
    EXPECT_NEAR(box.center().x, screen.center().x, 0.01);
    EXPECT_NEAR(box.center().y, screen.center().y, 0.01);
  }
}

TEST(DetailsGeometry, ThumbnailsShareTheWidthAndFitKeepsTheAspect) {
  struct Case {
    float width;
    std::size_t n;
    float thumbnail;
  };
  // Gaps of 8 are taken off before the width is shared, and the result is rounded down: (430 - 9 *
  // 8) / 10 = 35.8 gives 35. When the gaps exceed the width, or there are no pictures, the result
  // is 1, which also avoids dividing by zero.
  const std::vector<Case> cases{{430, 10, 35}, {400, 10, 32}, {430, 1, 430},
                                {430, 2, 211}, {20, 10, 1},   {430, 0, 1}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(library::thumbnail_width(c.width, c.n), c.thumbnail) << c.n;

  // The smaller of the two scales wins and the rest is split evenly. A 1000 square scales by 0.25
  // to 250, leaving 75 on each side; 800 by 100 scales by 0.5 to 400 by 50, leaving 100 above and
  // below. A picture without a size fills the box, since no scale can be computed from it.
  const Rect box = Rect::from_min_size({0, 0}, {400, 250});
  EXPECT_EQ(library::fit_picture({1600, 1000}, box), box);
  EXPECT_EQ(library::fit_picture({1000, 1000}, box), (Rect{{75, 0}, {325, 250}}));
  EXPECT_EQ(library::fit_picture({800, 100}, box), (Rect{{0, 100}, {400, 150}}));
  EXPECT_EQ(library::fit_picture({0, 0}, box), box);
}

TEST(DetailsGeometry, AddRepositoryColumnWidth) {
  // The column is the window less 80, held to 100..510: 560 gives 480, and 150 would give 70 but
  // is raised to 100. The lower bound wins even when the window is narrower than the column.
  const std::vector<std::pair<float, float>> cases{{1120, 510}, {590, 510}, {560, 480}, {150, 100}, {0, 100}};
  for (const auto& [window, column] : cases)
    EXPECT_FLOAT_EQ(library::add_repository_column_width(window), column) << window;
}

}  // namespace
}  // namespace vakro::ui
