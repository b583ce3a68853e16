// The details drawer's overlay drawn headless at a fixed 1/60 s frame: its
// slide in and out, switching apps, reduced motion, the keys and who may
// take them, the scrim, the picture requests and the data it may lack. The
// drawer's place comes from its accessibility record.
#include "ui/library/details_overlay.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/catalog_lookup.h"
#include "library_driver.h"
#include "support/details_record.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/context/gui_frame_context.h"
#include "ui/frame/frame.h"
#include "ui/library/details_geometry.h"
#include "ui/library/primary_action.h"
#include "ui/state/details_click.h"
#include "ui/state/details_view.h"
#include "ui/state/update_review_record.h"
#include "ui/toolkit/scroll_area.h"
#include "ui/widgets/text_field.h"

namespace vakro::ui::library {
namespace {

using namespace testing;
using vakro::testing::details_record;
using vakro::testing::install_details_record;

// At this width the drawer is 560 wide, so at rest its left edge is at 1120 - 560 = 560.
constexpr Vec2 kOverlayScreen{1120, 760};
constexpr double kFrame = 1.0 / 60.0;
constexpr float kSlide = 0.22f;

// The drawer's left edge `frames` frames after the one that opened it.
float opening_x(int frames) {
  // Progress is elapsed time over 0.22 s, capped at 1. Frame 0 gives 0 and the right screen edge,
  // 1120. Frame 13 is at 0.217 s and still moving, while frame 14 is at 0.233 s, so the cap holds
  // it at 560.
  const float t = std::min(1.0f, static_cast<float>(frames * kFrame / kSlide));
  return kOverlayScreen.x - state::ease_out_cubic(t) * drawer_width(kOverlayScreen.x);
}

// Built once and kept until the program ends, so the installed record outlives each fixture that
// uses it.
const catalog::Brand& pictures_record() {
  static const catalog::Brand record = details_record();
  return record;
}

// Draws the overlay and applies what it returns, pass by pass. The members are public because the
// setup functions in the key table reach them through an OverlayTest reference.
class OverlayTest : public ::testing::Test {
 public:
  OverlayTest() {
    // The record has to be in place before the state is built. That is why `state` is an optional:
    // a plain member would be constructed before this body runs.
    install_details_record(pictures_record());
    state.emplace();
    // Matches the dark palette that overlay() passes in.
    driver.gui().set_system_dark(true);
    id = state->app.apps.front().id();
    other = state->app.apps.at(1).id();
  }

  LauncherApp& app() { return state->app; }
  std::function<void(Ui&)> overlay() {
    // One pass: take over an app that was asked for, draw the overlay, apply what the drawing
    // returned, then draw whatever a test put in `after`. Because `after` comes last, the overlay
    // gets the first look at the keys.
    return [this](Ui& root) {
      const state::ViewContext world = current_view(&kDarkPalette);
      (void)state::take_opened_app(world, app());
      GuiFrameContext memory(root.context());
      state::apply_details_pass(world, app(), memory, draw_details_overlay(root, world, app()));
      if (after) after(root);
    };
  }
  void frame(std::vector<InputEvent> events = {}) { driver.run(overlay(), std::move(events)); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void press(int code) { driver.press(code, overlay()); }

  // The drawer is found by its translated label, so this must run under the same language as the
  // pass it looks into. The product has to be in the catalogue, as the lookup result is used
  // directly.
  std::string drawer_label(const std::string& product) const {
    const catalog::KnownProduct* known = catalog::known_product(product);
    return text::fill_placeholders(text::tr("{name} details"), {{"name", known->display_name}});
  }
  // The drawer's rectangle as the last pass drew it.
  std::optional<Rect> drawer(const std::string& product) const {
    const auto found = driver.record(drawer_label(product), WidgetType::Other);
    return found ? std::optional(found->rect) : std::nullopt;
  }
  std::optional<Rect> drawer() const { return drawer(id); }
  // The scrim is looked up as a button labelled "Close"; the tests use this to check that it is
  // gone.
  bool scrim_drawn() const { return driver.record(text::tr("Close"), WidgetType::Button).has_value(); }
  // Twenty frames are more than the 14 the slide takes, and the end position is exact, so the
  // comparison needs no tolerance.
  void open_fully() {
    app().selected_app = id;
    frames(20);
    ASSERT_EQ(drawer()->min.x, kOverlayScreen.x - drawer_width(kOverlayScreen.x));
  }
  // Counts from the start of the test, so later checks expect a running total.
  std::size_t fetches() const { return state->host->sent<requests::FetchScreenshots>().size(); }

  std::optional<StateFixture> state;
  LibraryDriver driver{kOverlayScreen};
  std::function<void(Ui&)> after;
  std::string id;
  std::string other;
};

TEST_F(OverlayTest, SlidesInSwitchesAndSlidesOut) {
  frame();
  EXPECT_FALSE(drawer());
  EXPECT_FALSE(scrim_drawn());

  app().selected_app = id;
  // Frame 0 is the one that opens the drawer: it is already recorded, with its left edge at 1120,
  // just off screen. Running to 16 goes past the end of the slide and shows that the drawer then
  // stays put.
  for (int k = 0; k <= 16; ++k) {
    frame();
    ASSERT_TRUE(drawer()) << "frame " << k;
    EXPECT_NEAR(drawer()->min.x, opening_x(k), 0.01f) << "frame " << k;
    EXPECT_FLOAT_EQ(drawer()->width(), 560.0f);
    EXPECT_FLOAT_EQ(drawer()->min.y, 48.0f);
    EXPECT_FLOAT_EQ(drawer()->max.y, kOverlayScreen.y - 34.0f);
  }
  EXPECT_EQ(app().details_shown, id);

  // Another app while open: the drawer follows at once without moving.
  app().picture_index = 2;
  // Both are moved off their defaults so that the switch to the other app can be seen to reset
  // them.
  app().lightbox_open = true;
  app().selected_app = other;
  frame();
  EXPECT_EQ(app().details_shown, other);
  EXPECT_EQ(app().picture_index, 0u);
  EXPECT_FALSE(app().lightbox_open);
  ASSERT_TRUE(drawer(other));
  EXPECT_FLOAT_EQ(drawer(other)->min.x, kOverlayScreen.x - 560.0f);

  // Closing: still drawn while it slides out, with the last app.
  app().selected_app.reset();
  // `selected_app` is what is asked for and `details_shown` is what is drawn. While the drawer
  // slides out the first is empty and the second still names the last app.
  frames(3);
  ASSERT_TRUE(drawer(other));
  EXPECT_GT(drawer(other)->min.x, kOverlayScreen.x - 560.0f);
  EXPECT_LT(drawer(other)->min.x, kOverlayScreen.x);
  EXPECT_EQ(app().details_shown, other);
  // Together with the three before, that makes 15 frames or 0.25 s, by which time the slide-out
  // has to be over and the shown app forgotten.
  frames(12);
  EXPECT_FALSE(drawer(other));
  EXPECT_FALSE(scrim_drawn());
  EXPECT_FALSE(app().details_shown);
}

TEST_F(OverlayTest, ReducedMotionOpensAndClosesInTheFrameThatAsks) {
  app().motion_reduced = true;
  // A closed frame comes first, so that the next one is a real change from closed to open.
  frame();
  app().selected_app = id;
  frame();
  ASSERT_TRUE(drawer());
  EXPECT_FLOAT_EQ(drawer()->min.x, kOverlayScreen.x - 560.0f);

  app().selected_app.reset();
  frame();
  EXPECT_FALSE(drawer());
  EXPECT_FALSE(scrim_drawn());
  EXPECT_FALSE(app().details_shown);
}

TEST_F(OverlayTest, TheDrawerEntersFromTheRightInArabicToo) {
  text::set_language(*text::language_by_code("ar"));
  app().motion_reduced = true;
  frame();
  app().selected_app = id;
  frame();
  const auto found = driver.record(drawer_label(id), WidgetType::Other);
  // Put back before the assertion, which would otherwise return on failure and leave Arabic set.
  // The label above has to be built before this line.
  text::set_language(text::english());
  ASSERT_TRUE(found);
  EXPECT_FLOAT_EQ(found->rect.min.x, kOverlayScreen.x - 560.0f);
  EXPECT_FLOAT_EQ(found->rect.max.x, kOverlayScreen.x);
}

// One key press on a fully open drawer. `setup` may be empty; it runs after the drawer has opened
// and before the key. The last three fields are the state expected afterwards.
struct KeyCase {
  const char* name;
  int key;
  std::function<void(OverlayTest&)> setup;
  bool stays_open;
  bool lightbox_after;
  std::uint64_t index_after;
};

// The parameter is an index into key_cases().
class OverlayKeys : public OverlayTest, public ::testing::WithParamInterface<std::size_t> {};

// Whatever lies over the drawer, or holds the keys, leaves it alone.
const std::vector<KeyCase>& key_cases() {
  // A function-local static is built on first use, so the list is ready when the test suite is
  // registered during start-up.
  static const std::vector<KeyCase> cases = {
      {"EscClosesTheLightboxFirst", keys::kEscape, [](OverlayTest& t) { t.app().lightbox_open = true; }, true,
       false, 0},
      {"EscClosesTheDrawer", keys::kEscape, {}, false, false, 0},
      {"RightSteps", keys::kRight, {}, true, false, 1},
      {"LeftWraps", keys::kLeft, {}, true, false, 2},
      {"EscUnderADialog", keys::kEscape,
       [](OverlayTest& t) {
         t.app().lightbox_open = true;
         t.app().open_dialog = state::dialogs::About{};
       },
       true, true, 0},
      {"RightUnderADialog", keys::kRight,
       [](OverlayTest& t) { t.app().open_dialog = state::dialogs::About{}; }, true, false, 0},
      {"EscUnderTheReview", keys::kEscape,
       [](OverlayTest& t) {
         // Writes the record that marks the review as open, without drawing the review. The
         // overlay must therefore hold back because of the record alone.
         t.driver.gui().memory<state::UpdateReviewRecord>(Id::from(state::kUpdateReviewId)) = {{t.id}, false};
       },
       true, false, 0},
      {"LeftUnderTheReview", keys::kLeft,
       [](OverlayTest& t) {
         t.driver.gui().memory<state::UpdateReviewRecord>(Id::from(state::kUpdateReviewId)) = {{t.id}, false};
       },
       true, false, 0},
      {"EscUnderTheAddRepositoryPage", keys::kEscape,
       [](OverlayTest& t) {
         t.driver.gui().memory<state::AddRepositoryState>(Id::from(state::kAddRepositoryId)).open = true;
       },
       true, false, 0},
      {"RightWhileATextFieldHasTheKeys", keys::kRight,
       [](OverlayTest& t) {
         // Drawn after the overlay, so the arrow reaches the overlay unused.
         static std::string text;
         // Static because the closure kept in `after` runs again after this setup has returned.
         static Id field;
         t.after = [](Ui& root) { field = text_field(root, text, "Search").id; };
         // The field's id is known once it has been drawn, so a frame comes before the focus
         // request and another lets the focus take hold.
         t.frame();
         t.driver.gui().request_focus(field);
         t.frame();
         ASSERT_TRUE(text_field_focused(t.driver.gui()));
       },
       true, false, 0},
      {"RightWhileAWidgetOfTheDrawerHasTheFocus", keys::kRight,
       [](OverlayTest& t) {
         // Focus reached by Tab gives the widget the arrow keys, unlike the focus left by a click
         // in the next case.
         t.press(keys::kTab);
         t.frame();
         ASSERT_TRUE(t.driver.gui().focused());
       },
       true, false, 0},
      // A click gives the drawer's arrow the focus, but not the keys.
      {"RightAfterAClickOnTheDrawersArrow", keys::kRight,
       [](OverlayTest& t) {
         // The click itself steps from picture 0 to 1, and the Right key that follows steps on to
         // 2.
         const auto arrow = t.driver.record(std::string(text::tr("Next picture (→)")), WidgetType::Button);
         ASSERT_TRUE(arrow);
         t.driver.click(arrow->rect.center(), t.overlay());
         ASSERT_EQ(t.app().picture_index, 1u);
         ASSERT_TRUE(t.driver.gui().focused());
       },
       true, false, 2},
      // The card that opened the drawer keeps the focus behind it, out of
      // the keys' reach: the arrows still step.
      {"RightWhileAWidgetBehindTheDrawerHasTheFocus", keys::kRight,
       [](OverlayTest& t) {
         static Id behind;
         t.after = [](Ui& root) {
           // This area ends at x = 80, well to the left of the drawer, which starts at 560.
           behind = root.interact(Rect{{0, 100}, {80, 140}}, root.make_id("behind"), Sense::clicks()).id;
         };
         t.frame();
         t.driver.gui().request_focus(behind);
         t.frame();
         ASSERT_EQ(t.driver.gui().focused(), behind);
       },
       true, false, 1},
  };
  return cases;
}

TEST_P(OverlayKeys, ActOnlyWhenNothingIsOverTheDrawer) {
  const KeyCase& c = key_cases()[GetParam()];
  open_fully();
  // An empty std::function throws when called, so cases without a setup are skipped here.
  if (c.setup) c.setup(*this);
  press(c.key);
  EXPECT_EQ(app().selected_app.has_value(), c.stays_open);
  EXPECT_EQ(app().lightbox_open, c.lightbox_after);
  EXPECT_EQ(app().picture_index, c.index_after);
}

INSTANTIATE_TEST_SUITE_P(Cases, OverlayKeys, ::testing::Range<std::size_t>(0, key_cases().size()),
                         [](const auto& info) { return std::string(key_cases()[info.param].name); });

TEST_F(OverlayTest, EscTwiceClosesTheLightboxThenTheDrawer) {
  open_fully();
  app().lightbox_open = true;
  frame();
  // One press closes one layer: the lightbox takes the first Esc and the drawer is left for the
  // second.
  press(keys::kEscape);
  EXPECT_FALSE(app().lightbox_open);
  EXPECT_TRUE(app().selected_app);
  press(keys::kEscape);
  EXPECT_FALSE(app().selected_app);
}

TEST_F(OverlayTest, AClickOnTheScrimClosesAndOneInsideDoesNot) {
  open_fully();
  const Rect inside = *drawer();
  driver.click(inside.center(), overlay());
  EXPECT_EQ(app().selected_app, id);

  // A point 100 to the left of the drawer, at x = 460. The scrim is recorded as a button, yet the
  // cursor over it has to stay the default one.
  const Vec2 scrim{inside.min.x - 100, inside.center().y};
  driver.run(overlay(), {PointerMoved{scrim}});
  EXPECT_EQ(driver.gui().cursor(), CursorIcon::Default);
  driver.click(scrim, overlay());
  EXPECT_FALSE(app().selected_app);
}

TEST_F(OverlayTest, ReopeningDuringTheSlideOutAsksForNothing) {
  using state::ScreenshotKey;
  namespace shots = state::screenshots;
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0xFF, 0xD8});
  // Two pictures are loaded and one has failed, so opening the drawer has a reason to ask again
  // for the third alone.
  app().screenshots[ScreenshotKey{id, "shot-1"}] = shots::Loaded{bytes};
  app().screenshots[ScreenshotKey{id, "shot-2"}] = shots::Loaded{bytes};
  app().screenshots[ScreenshotKey{id, "shot-3"}] = shots::Failed{"refused"};
  frame();

  app().selected_app = id;
  // The opening turns the failed picture to Loading and sends one request; the frames after it
  // must not send another.
  frames(20);
  EXPECT_EQ(fetches(), 1u);
  EXPECT_TRUE(std::holds_alternative<shots::Loading>(app().screenshots.at({id, "shot-3"})));

  // Its event fails it again; the drawer closes and opens before the slide-out ends.
  app().screenshots[ScreenshotKey{id, "shot-3"}] = shots::Failed{"refused"};
  app().selected_app.reset();
  // Three frames into the slide-out the app is still shown, so selecting it again continues the
  // same showing and does not count as a new opening. The picture stays failed.
  frames(3);
  ASSERT_EQ(app().details_shown, id);
  app().selected_app = id;
  frames(2);
  EXPECT_EQ(fetches(), 1u);
  EXPECT_TRUE(std::holds_alternative<shots::Failed>(app().screenshots.at({id, "shot-3"})));

  // After a finished slide-out the failed one is asked for again.
  app().selected_app.reset();
  // Long enough for the slide-out to end and clear `details_shown`; the next selection is then a
  // new opening and fetches again.
  frames(20);
  ASSERT_FALSE(app().details_shown);
  app().selected_app = id;
  frame();
  EXPECT_EQ(fetches(), 2u);
  EXPECT_EQ(state->host->sent<requests::FetchScreenshots>().back().product_id, id);
  EXPECT_TRUE(std::holds_alternative<shots::Loading>(app().screenshots.at({id, "shot-3"})));
}

TEST_F(OverlayTest, AnAppWithoutDetailsClosesAndOneWithoutARowWaits) {
  // No row: nothing is drawn and the state waits for the row.
  app().apps.erase(app().apps.begin());
  app().selected_app = id;
  frames(2);
  EXPECT_FALSE(drawer());
  EXPECT_EQ(app().selected_app, id);
  EXPECT_EQ(app().details_shown, id);

  // No details record: both ids go at once.
  app().selected_app = "no-such-app";
  frame();
  EXPECT_FALSE(app().selected_app);
  EXPECT_FALSE(app().details_shown);
  EXPECT_FALSE(scrim_drawn());
}

TEST_F(OverlayTest, DrawerBarsShowTheirHandleAtRestAndAStrongerOneUnderThePointer) {
  // A 200 px view over 1000 px of content with the drawer's bars.
  const Rect view = Rect::from_min_size({100, 100}, {300, 200});
  ScrollOutput output;
  const auto draw = [&](Ui& root) {
    Ui ui = root.child(view, Direction::TopDown, "bars");
    output = ScrollArea::vertical().bar_look({}).show(ui, [](Ui& inner) {
      (void)inner.allocate_exact_size({10, 1000}, Sense::hover());
    });
  };
  const ScrollBarVisuals& bar = driver.gui().style().visuals.scroll_bar;
  // Looks for the exact handle colour in a strip from 393.5 to 400.5, the 6 at the view's right
  // edge plus half a unit on either side.
  const auto handle_painted = [&](const ImDrawData& data, Colour handle) {
    const ImU32 colour = colour_to_imgui(handle);
    for (int i = 0; i < data.CmdListsCount; ++i) {
      for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer) {
        if (v.col == colour && v.pos.x >= view.max.x - 6.5f && v.pos.x <= view.max.x + 0.5f) return true;
      }
    }
    return false;
  };
  driver.run(draw, {PointerMoved{{10, 10}}});
  const ImDrawData& away = driver.run(draw);
  // The content gives up 6 for the bar and 4 for the gap beside it, leaving 290 of 300.
  EXPECT_FLOAT_EQ(output.viewport.width(), 300.0f - 6 - 4);
  EXPECT_TRUE(handle_painted(away, bar.handle));
  EXPECT_FALSE(handle_painted(away, bar.handle_hovered));

  // On the handle, at the top of the track.
  driver.run(draw, {PointerMoved{{view.max.x - 3, view.min.y + 10}}});
  // The pointer is at (397, 110). With 200 of 1000 in view the handle takes about a fifth of the
  // track, so 10 below the top is still on it.
  const ImDrawData& over = driver.run(draw);
  EXPECT_TRUE(handle_painted(over, bar.handle_hovered));
  EXPECT_FALSE(handle_painted(over, bar.handle));
}

// The whole frame: Tab moves among the open drawer's controls, never to
// those of the window behind it.
TEST_F(OverlayTest, TabStaysInsideTheOpenDrawer) {
  FakeShell shell;
  // Inside the fixture `frame` is also a method, but a name before `::` is looked up among
  // namespaces and types, so this reaches the namespace.
  const auto whole = [&](Ui& root) { frame::draw_frame(app(), root, shell); };
  const auto focused = [&]() -> std::optional<WidgetRecord> {
    for (const WidgetRecord& r : driver.gui().accessibility()) {
      if (r.focused) return r;
    }
    return std::nullopt;
  };
  for (int i = 0; i < 3; ++i) driver.run(whole);
  // Closed, Tab reaches the window's controls.
  driver.press(keys::kTab, whole);
  ASSERT_TRUE(focused());
  // The focus is given up so that the Tab presses below start with none and do not carry on from a
  // control of the window.
  driver.gui().focus().surrender_focus(focused()->id);

  app().selected_app = id;
  for (int i = 0; i < 20; ++i) driver.run(whole);
  const Rect inside = *drawer();
  for (int i = 0; i < 3; ++i) {
    driver.press(keys::kTab, whole);
    // What counts is where a focused control lies: its centre has to be inside the drawer.
    if (const auto now = focused()) {
      EXPECT_TRUE(inside.contains(now->rect.center())) << now->label;
    }
  }
}

// The whole frame: Esc and the arrows reach the review opened over the
// drawer, never the drawer behind it.
TEST_F(OverlayTest, TheReviewOverTheDrawerTakesEscAndTheArrows) {
  FakeShell shell;
  const auto whole = [&](Ui& root) { frame::draw_frame(app(), root, shell); };
  driver.run(whole);
  driver.run(whole);
  app().selected_app = id;
  for (int i = 0; i < 20; ++i) driver.run(whole);
  ASSERT_TRUE(drawer());

  {
    // The scope ends this context before the next pass makes use of the GUI again.
    GuiFrameContext memory(driver.gui());
    state::show_update_review(memory, state::UpdateReviewRecord{{id}, false});
  }
  driver.run(whole);
  driver.run(whole);
  const Id review = Id::from(state::kUpdateReviewId);
  // The record is still there after two whole frames, so the review is open when the keys arrive.
  ASSERT_NE(driver.gui().find_memory<state::UpdateReviewRecord>(review), nullptr);

  driver.press(keys::kRight, whole);
  EXPECT_EQ(app().picture_index, 0u);
  // Esc removes the review's record and leaves the drawer's app selected, so one press closes one
  // layer here too.
  driver.press(keys::kEscape, whole);
  EXPECT_EQ(driver.gui().find_memory<state::UpdateReviewRecord>(review), nullptr);
  EXPECT_EQ(app().selected_app, id);

  // The same two keys now act on the drawer, which shows that the review was what held them back.
  driver.press(keys::kRight, whole);
  EXPECT_EQ(app().picture_index, 1u);
  driver.press(keys::kEscape, whole);
  EXPECT_FALSE(app().selected_app);
}

}  // namespace
}  // namespace vakro::ui::library
