// The About page: the band's progress as a pure function of time and
// reduced motion, the mark's outlines and the stars' geometry, the page's
// size and texts, its buttons and link, when it asks for repaints, Arabic
// placement, and its entry in the settings replacing the settings dialog.
#include "ui/dialogs/about_page.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/brand.h"
#include "catalog/launcher_identity.h"
#include "text/format.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/context/gui_frame_context.h"
#include "ui/dialogs/about_band.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/dialogs_applied.h"
#include "ui/library/library_driver.h"
#include "ui/state/about_state.h"
#include "ui/state/about_view.h"

namespace vakro::ui::dialogs {
namespace {

using namespace library::testing;
using state::AboutPageState;
using state::BandValues;

// Checks the About page from its pure parts up to whole frames. The first tests call the timing
// and geometry functions directly with worked numbers. The rest draw through LibraryDriver, which
// runs frames, feeds them input and keeps a record of the widgets to look up by label and type.
// The dialog that is open lives in the fixture's application state, while the page's opening time
// and licences flag live in the driver's GUI context, so a test sets up both, runs frames and only
// then looks at the records.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

void use_language(std::string_view code) {
  const text::Language* language = text::language_by_code(code);
  ASSERT_NE(language, nullptr) << code;
  text::set_language(*language);
}

// ---- the band's values ----

TEST(AboutBandValues, IntroStepsAtTheirTimes) {
  // At 0.45 the outlines are staggered, the first half drawn and the last a sixth, and no fill has
  // begun. By 1.2 the outlines are complete and the fills follow in the same order, the last still
  // at nothing.
  const BandValues early = state::band_values(0.45, false);
  EXPECT_NEAR(early.outline[0], 0.5f, 1e-6);
  EXPECT_NEAR(early.outline[3], 1.0f / 6, 1e-6);
  EXPECT_NEAR(early.fade, 0.75f, 1e-6);
  for (float fill : early.fill) EXPECT_EQ(fill, 0.0f);

  const BandValues later = state::band_values(1.2, false);
  for (float outline : later.outline) EXPECT_NEAR(outline, 1.0f, 1e-6);
  EXPECT_NEAR(later.fill[0], 0.568f, 0.005);
  EXPECT_NEAR(later.fill[3], 0.0f, 1e-6);
  EXPECT_GT(later.fill[1], later.fill[2]);
  EXPECT_EQ(later.fade, 1.0f);

  // Everything done: all filled; the stars keep turning, the streak keeps running.
  const BandValues settled = state::band_values(16, false);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(settled.outline[i], 1.0f);
    EXPECT_EQ(settled.fill[i], 1.0f);
  }
  // A full turn takes 64, so 16 gives a quarter of it. At 65 the angle is that of 1, which shows
  // that it starts again after each turn and does not grow without end.
  EXPECT_NEAR(settled.angle, std::numbers::pi / 2, 1e-5);
  EXPECT_NEAR(state::band_values(65, false).phase, 0.25f, 1e-5);
  EXPECT_NEAR(state::band_values(65, false).angle, 2 * std::numbers::pi / 64, 1e-5);
}

TEST(AboutBandValues, ReducedMotionIsTheFinalPictureAtAnyTime) {
  // Reduced motion ignores the time altogether, so even NaN gives this picture. Its phase of 0.5
  // puts the streak halfway along its run.
  const BandValues final_picture{
      .fade = 1, .outline = {1, 1, 1, 1}, .fill = {1, 1, 1, 1}, .angle = 0, .phase = 0.5f};
  for (double t : {0.0, 0.45, 1.2, 100.0, -3.0, kNaN})
    EXPECT_EQ(state::band_values(t, true), final_picture) << t;
}

TEST(AboutBandValues, TimeBeforeTheOpeningOrNotFiniteIsTheStart) {
  struct Case {
    double now, opened_at, t;
  };
  // The result is now less opened_at, as in 12.5 - 10 = 2.5, and 0 when that is negative or not
  // finite: 5 - 10 gives 0, and so does 1 less minus infinity. band_values() treats such times the
  // same way when given them directly.
  const Case cases[] = {{12.5, 10, 2.5},   {5, 10, 0},         {kNaN, 1, 0},
                        {kInfinity, 1, 0}, {1, -kInfinity, 0}, {3, 3, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(state::band_time(c.now, c.opened_at), c.t) << c.now << " " << c.opened_at;
  const BandValues start = state::band_values(0, false);
  EXPECT_EQ(state::band_values(-2, false), start);
  EXPECT_EQ(state::band_values(kNaN, false), start);
  EXPECT_EQ(state::band_values(kInfinity, false), start);
  EXPECT_EQ(start.fade, 0.0f);
  EXPECT_EQ(start.outline[0], 0.0f);
}

TEST(AboutRepaints, OnlyTheAboutViewWithMotionAllowed) {
  EXPECT_TRUE(state::about_repaints(true, false));
  EXPECT_FALSE(state::about_repaints(true, true));
  EXPECT_FALSE(state::about_repaints(false, false));
  EXPECT_FALSE(state::about_repaints(false, true));
}

// ---- geometry ----

TEST(AboutBandGeometry, PageWidthAndHeightFromTheContentArea) {
  // The width is the screen's less 80, held between 0 and 580: 620 gives 540, 1120 would give 1040
  // and is cut to 580, and 50 gives 0, not -30. The height loses 80 as well, so 760 leaves 680.
  const std::pair<float, float> widths[] = {{660, 580}, {620, 540}, {1120, 580}, {80, 0}, {50, 0}};
  for (auto [screen, width] : widths) EXPECT_EQ(state::about_page_width(screen), width) << screen;
  EXPECT_EQ(state::about_max_height(760), 680);
  EXPECT_EQ(state::about_max_height(40), 0);
}

TEST(AboutBandGeometry, OutlinePrefixFollowsThePerimeterFromItsStart) {
  const std::vector<Vec2> outline = mark_square_outline({290, 75}, kMarkSquares[0]);
  // The outline does not repeat its first point, so the closing edge has to be added before the
  // perimeter is measured.
  std::vector<Vec2> loop = outline;
  loop.push_back(outline.front());
  const float perimeter = polyline_length(loop);
  // 150 units at 0.31 with corners of 38 units: four sides and a circle, nearly.
  const float side = 150 * kMarkScale, radius = 38 * kMarkScale;
  // With a side of 46.5 and a radius of 11.78 this comes to about 165.8. The tolerance is there
  // because the corners are made of straight pieces, a little shorter than true arcs.
  EXPECT_NEAR(perimeter, 4 * (side - 2 * radius) + 2 * std::numbers::pi_v<float> * radius, 0.5f);

  // A share can end in the middle of an edge, so the last point has to be placed along it for the
  // length to come out right.
  for (float share : {0.5f, 1.0f / 6, 0.01f, 0.99f}) {
    const std::vector<Vec2> part = outline_prefix(outline, share);
    ASSERT_FALSE(part.empty());
    EXPECT_EQ(part.front(), outline.front());
    EXPECT_NEAR(polyline_length(part), perimeter * share, 1e-3) << share;
  }
  EXPECT_TRUE(outline_prefix(outline, 0).empty());
  EXPECT_EQ(outline_prefix(outline, 1), loop);
  EXPECT_EQ(outline_prefix(outline, 2), loop);

  // The first arc starts on the left side and runs up to the top: clockwise on screen.
  const Vec2 centre = Vec2{290, 75} + (Vec2{167, 185} - Vec2{256, 256}) * kMarkScale;
  // The mark's units are centred on (256, 256), so this square's centre is (-89, -71) * 0.31 from
  // the band's, at about (262.4, 53.0). The outline then starts near (239.2, 41.5), where the left
  // side meets the upper corner. Since y grows downwards, a smaller y in the next point means it
  // goes up.
  EXPECT_NEAR(outline.front().x, centre.x - side / 2, 1e-3);
  EXPECT_NEAR(outline.front().y, centre.y - side / 2 + radius, 1e-3);
  EXPECT_LT(outline[1].y, outline[0].y);
  EXPECT_GT(outline[1].x, outline[0].x);
}

TEST(AboutBandGeometry, TheTiltedSquareTurnsClockwiseAboutItsOwnCentre) {
  const Vec2 band_centre{290, 75};
  // The same square without its tilt, so that each point can be paired by index with its turned
  // one.
  const MarkSquare upright{kMarkSquares[3].centre_units, kMarkSquares[3].colour, 0};
  const std::vector<Vec2> straight = mark_square_outline(band_centre, upright);
  const std::vector<Vec2> tilted = mark_square_outline(band_centre, kMarkSquares[3]);
  ASSERT_EQ(straight.size(), tilted.size());
  const Vec2 centre = band_centre + (Vec2{357, 149} - Vec2{256, 256}) * kMarkScale;
  const float angle = 0.314159f;
  for (std::size_t i = 0; i < straight.size(); ++i) {
    const Vec2 d = straight[i] - centre;
    // With y growing downwards this rotation runs clockwise: at 0.314159, which is 18 degrees, a
    // point 10 to the right of the centre moves about 3.1 down.
    EXPECT_NEAR(tilted[i].x, centre.x + d.x * std::cos(angle) - d.y * std::sin(angle), 1e-3);
    EXPECT_NEAR(tilted[i].y, centre.y + d.x * std::sin(angle) + d.y * std::cos(angle), 1e-3);
  }
}

TEST(AboutBandGeometry, StarsAndStreak) {
  EXPECT_EQ(star_range({580, 150}), 7);
  EXPECT_EQ(star_range({96, 0}), 1);
  const std::array<Vec2, 16> points = star_points({100, 100}, 0);
  EXPECT_NEAR(points[0].x, 100, 1e-4);
  EXPECT_NEAR(points[0].y, 52, 1e-4);  // the first point straight up, on the long radius
  EXPECT_NEAR(std::hypot(points[1].x - 100, points[1].y - 100), 24, 1e-4);
  // A quarter turn takes the top point, 48 above the centre, to 48 right of it, so stars turn
  // clockwise as well.
  const std::array<Vec2, 16> turned = star_points({100, 100}, std::numbers::pi_v<float> / 2);
  EXPECT_NEAR(turned[0].x, 148, 1e-4);
  EXPECT_NEAR(turned[0].y, 100, 1e-4);
  // The run is the band's width plus 180. At phase 0 the streak starts 180 left of the band's
  // edge, at 10 - 180 = -170; at 0.5 it has covered half of 760 and stands at 210.
  EXPECT_EQ(streak_x0(10, 580, 0), -170);
  EXPECT_EQ(streak_x0(10, 580, 0.5f), 10 - 180 + 380);
}

TEST(AboutView, TextsOfThisBuild) {
  const state::AboutView view =
      state::about_view(state::testing::view_in(text::english(), catalog::builtin_brand()));
  EXPECT_FALSE(view.rtl);
  EXPECT_EQ(view.title, "Vakro Launcher");
  EXPECT_EQ(view.version, "0.4.1 r10");
  EXPECT_EQ(view.date, catalog::kLauncherReleaseDate);
  EXPECT_EQ(view.link_label, "vakro.example");
  EXPECT_EQ(view.link_target, text::product_page_url("vezuzorari", "en"));
  EXPECT_EQ(view.notice, catalog::builtin_brand().notice);
  EXPECT_TRUE(
      state::about_view(state::testing::view_in(*text::language_by_code("ar"), catalog::builtin_brand()))
          .rtl);

  // The label keeps the host alone, dropping scheme, port and path. Text that does not parse as an
  // address comes back unchanged.
  EXPECT_EQ(state::about_link_label("https://www.vakro.example:8443/about"), "www.vakro.example");
  EXPECT_EQ(state::about_link_label("not an address"), "not an address");
}

// ---- the page drawn through the dialogs ----

class AboutPageTest : public ::testing::Test {
 public:
  // The callable reads the fixture's state anew in each frame, so a change made between two runs
  // shows in the next. It also lets a click change that state, as Close does when it clears
  // open_dialog.
  std::function<void(Ui&)> draw() {
    return [this](Ui& root) {
      testing::show_dialogs_applied(root, state::testing::current_view(&palette(root.context())), state.app,
                                    state.shell);
    };
  }
  // Puts the page's state into the context directly, so that a test can choose the opening time,
  // where the settings' entry would take the current input time. The passes let the layout settle
  // before the records are read.
  void open(double opened_at = 0) {
    state.app.open_dialog = state::dialogs::About{};
    GuiFrameContext(driver.gui()).put(state::kAboutStateId, AboutPageState{.opened_at = opened_at});
    for (int pass = 0; pass < 3; ++pass) driver.run(draw());
  }
  // Returns a copy, or a default state when nothing is stored, so a caller cannot tell those two
  // apart.
  AboutPageState page() {
    const AboutPageState* stored = GuiFrameContext(driver.gui()).get<AboutPageState>(state::kAboutStateId);
    return stored != nullptr ? *stored : AboutPageState{};
  }
  // Draws a frame first, because the deadline comes from what that frame asked for.
  bool asks_repaint() {
    driver.run(draw());
    return driver.gui().repaint_deadline().has_value();
  }

  StateFixture state;
  LibraryDriver driver;
};

TEST_F(AboutPageTest, ShowsTheLaunchersTextsAndOpensItsPage) {
  open();
  const std::string_view labels[] = {"Vakro Launcher",
                                     "0.4.1 r10",
                                     "·",
                                     "Alpha",
                                     "Released",
                                     "2026-10-17",
                                     "Download, install and update every Vakro Desktop app"};
  for (std::string_view label : labels) EXPECT_TRUE(driver.record(label, WidgetType::Label)) << label;
  EXPECT_TRUE(driver.record(catalog::current_brand().notice, WidgetType::Label));
  EXPECT_TRUE(driver.record("Vakro Launcher", WidgetType::Image));

  // Resting on the link shows where it leads.
  const std::string target = text::product_page_url("vezuzorari", "en");
  const auto link = driver.record("vakro.example", WidgetType::Button);
  ASSERT_TRUE(link);
  driver.run(draw(), {PointerMoved{link->rect.center()}});
  // The address shows only after the pointer has rested, hence the many frames without further
  // input.
  for (int pass = 0; pass < 45; ++pass) driver.run(draw());
  EXPECT_TRUE(driver.record(target, WidgetType::Label));

  (void)driver.gui().take_opened_urls();
  // Addresses opened earlier were taken just above, so the list below holds what this click opened
  // and nothing else. The page stays open, and the empty transcript shows that the host had no
  // part in it.
  ASSERT_TRUE(driver.click("vakro.example", draw(), WidgetType::Button));
  EXPECT_EQ(driver.gui().take_opened_urls(),
            std::vector<std::string>{text::product_page_url("vezuzorari", "en")});
  EXPECT_TRUE(state.app.open_dialog.has_value());
  EXPECT_TRUE(state.host->transcript.empty());

  ASSERT_TRUE(driver.click("Close", draw(), WidgetType::Button));
  EXPECT_FALSE(state.app.open_dialog.has_value());
}

// The record in force names the launcher and gives the notice.
TEST_F(AboutPageTest, TitleAndNoticeComeFromTheRecordInForce) {
  // Static, so that the record outlives the test body in case something still refers to it.
  static const catalog::Brand record = [] {
    catalog::Brand copy = catalog::builtin_brand();
    copy.launcher.display_name = "Vakro Launcher Preview";
    copy.notice = "Preview builds are made by Vakro.";
    return copy;
  }();
  catalog::install_brand(record);
  open();
  EXPECT_TRUE(driver.record("Vakro Launcher Preview", WidgetType::Label));
  EXPECT_TRUE(driver.record("Preview builds are made by Vakro.", WidgetType::Label));
  EXPECT_FALSE(driver.record(catalog::builtin_brand().notice, WidgetType::Label));
}

TEST_F(AboutPageTest, PageAndBandAreTheWidthOfTheContentArea) {
  struct Case {
    Vec2 screen;
    float width;
  };
  for (const Case c : {Case{{1120, 760}, 580}, Case{{620, 700}, 540}}) {
    // The screen size is set when a driver is made, so each case needs its own. No page state is
    // put in here, which also covers a page drawn without any.
    LibraryDriver sized(c.screen);
    state.app.open_dialog = state::dialogs::About{};
    for (int pass = 0; pass < 3; ++pass) sized.run(draw());
    const auto band = sized.record("Vakro Launcher", WidgetType::Image);
    ASSERT_TRUE(band);
    EXPECT_EQ(band->rect.width(), c.width);
    EXPECT_EQ(band->rect.height(), kBandHeight);
    // The buttons sit in the middle of the page.
    const auto licences = sized.record("Open-source licences", WidgetType::Button);
    const auto close = sized.record("Close", WidgetType::Button);
    ASSERT_TRUE(licences && close);
    EXPECT_NEAR((licences->rect.min.x + close->rect.max.x) / 2, band->rect.center().x, 1);
  }
}

TEST_F(AboutPageTest, LicencesKeepTheOpeningTimeAndStopTheRepaints) {
  // An opening time other than 0 shows whether switching to the licences starts the band's clock
  // again. The repaint is checked first so that its absence later is known to come from the
  // switch.
  open(0.25);
  EXPECT_TRUE(asks_repaint());
  ASSERT_TRUE(driver.click("Open-source licences", draw(), WidgetType::Button));
  EXPECT_EQ(page(), (AboutPageState{.opened_at = 0.25, .show_licences = true}));
  EXPECT_TRUE(state.app.open_dialog.has_value());
  driver.run(draw());
  EXPECT_FALSE(driver.record("Vakro Launcher", WidgetType::Image));
  // The list's scroll bar takes its room, and the text wraps to what it leaves.
  driver.run(draw());
  EXPECT_FALSE(asks_repaint());
}

// The band alone moves: its repaint asks for its own rectangle, and the
// rest of the window keeps its picture.
TEST_F(AboutPageTest, TheBandsRepaintNamesItsOwnRectangle) {
  open();
  driver.run(draw());
  const auto band = driver.record("Vakro Launcher", WidgetType::Image);
  ASSERT_TRUE(band);
  // Equality matters here: damage even a little larger than the band would redraw parts that have
  // not changed.
  EXPECT_EQ(driver.gui().scheduler().pending_damage(), band->rect);
}

TEST_F(AboutPageTest, ReducedMotionAsksNoRepaint) {
  struct Case {
    const char* name;
    bool setting, desktop, repaints;
  };
  // Either the launcher's setting or the desktop's wish is enough to stop the motion, so only the
  // case with neither asks for a repaint.
  const Case cases[] = {{"moving", false, false, true},
                        {"setting", true, false, false},
                        {"desktop", false, true, false},
                        {"both", true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.app.settings.vakro.reduce_motion = c.setting;
    state.app.motion_reduced = c.desktop;
    open();
    EXPECT_EQ(asks_repaint(), c.repaints);
  }
}

TEST_F(AboutPageTest, ArabicReadsRightToLeftAndKeepsTheNoticeLatin) {
  use_language("ar");
  open();
  const auto title = driver.record("Vakro Launcher", WidgetType::Label);
  const auto band = driver.record("Vakro Launcher", WidgetType::Image);
  const auto version = driver.record("0.4.1 r10", WidgetType::Label);
  const auto stage = driver.record(text::tr("Alpha"), WidgetType::Label);
  const auto notice = driver.record(catalog::current_brand().notice, WidgetType::Label);
  ASSERT_TRUE(title && band && version && stage && notice);
  // The stage follows the version in reading order, which in Arabic puts it on the left. The title
  // and the notice start at the band's right edge, the notice too although its text is not
  // translated.
  EXPECT_LT(stage->rect.max.x, version->rect.min.x);
  EXPECT_FLOAT_EQ(title->rect.max.x, band->rect.max.x);
  EXPECT_FLOAT_EQ(notice->rect.max.x, band->rect.max.x);
  // English: the start edge is the left.
  use_language("en");
  driver.run(draw());
  // The band's rectangle is still the one from the Arabic frame; it serves here because the page
  // keeps its place when the direction changes.
  EXPECT_FLOAT_EQ(driver.record("Vakro Launcher", WidgetType::Label)->rect.min.x, band->rect.min.x);
}

// The settings' entry opens About in place of the settings; closing About
// leaves no dialog.
TEST_F(AboutPageTest, EntryReplacesTheSettingsAndClosingLeavesNothing) {
  // Draws the entry without the settings around it. draw_about_entry() only reports the press;
  // about_state() then swaps the open dialog and stores a fresh page state, with the input time as
  // its opening time.
  const auto entry = [this](Ui& root) {
    Ui area = root.child(Rect{{20, 20}, {420, 400}}, Direction::TopDown, "settings-end");
    if (draw_about_entry(area, state::testing::current_view(&palette(area.context())))) {
      GuiFrameContext context(area.context());
      state::about_state(state.app, context);
    }
  };
  state.app.open_dialog = state::dialogs::Settings{};
  driver.run(entry);
  EXPECT_TRUE(driver.record("About", WidgetType::Label));
  ASSERT_TRUE(driver.click("About Vakro Launcher", entry, WidgetType::Button));
  ASSERT_TRUE(state.app.open_dialog.has_value());
  EXPECT_TRUE(std::holds_alternative<state::dialogs::About>(*state.app.open_dialog));
  EXPECT_EQ(page(), (AboutPageState{.opened_at = driver.gui().input_time(), .show_licences = false}));

  for (int pass = 0; pass < 3; ++pass) driver.run(draw());
  ASSERT_TRUE(driver.click("Close", draw(), WidgetType::Button));
  EXPECT_FALSE(state.app.open_dialog.has_value());
  driver.run(draw());
  // Closing takes effect in the state first, so one more frame is drawn before checking that no
  // widget is left.
  EXPECT_TRUE(driver.gui().accessibility().empty());
}

TEST_F(AboutPageTest, EntryTakesTheKeyboard) {
  const auto entry = [this](Ui& root) {
    Ui area = root.child(Rect{{20, 20}, {420, 400}}, Direction::TopDown, "settings-end");
    if (draw_about_entry(area, state::testing::current_view(&palette(area.context())))) {
      GuiFrameContext context(area.context());
      state::about_state(state.app, context);
    }
  };
  for (int key : {keys::kEnter, keys::kSpace}) {
    // Cleared for each key, so that Space has to open the dialog itself and does not pass on what
    // Enter did. The frame after it gives Tab an entry to land on.
    state.app.open_dialog.reset();
    driver.run(entry);
    driver.press(keys::kTab, entry);
    ASSERT_TRUE(driver.record("About Vakro Launcher", WidgetType::Button)->focused);
    driver.press(key, entry);
    EXPECT_TRUE(state.app.open_dialog.has_value()) << key;
  }
}

}  // namespace
}  // namespace vakro::ui::dialogs
