// The signed-channel settings window drawn headless through the dialog
// dispatcher: the download-cache refresh and its texts, the chips, the
// hours field, the toggles, the repositories' edits and the Arabic layout;
// and the window's pure parts as tables.
#include "ui/dialogs/settings_window.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cmath>
#include "catalog/brand.h"
#include "model/repository_config.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/context/gui_frame_context.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/dialogs_applied.h"
#include "ui/frame/frame.h"
#include "ui/library/library_driver.h"
#include "ui/state/apply_event.h"
#include "ui/state/settings_view.h"
#include "ui/toolkit/input.h"
#include "ui/widgets/number_field.h"
#include "ui/widgets/shared_widgets.h"

namespace vakro::ui::dialogs {
namespace {

using namespace library::testing;
namespace requests = backend::requests;

constexpr Vec2 kSettingsScreen{1120, 760};

class SettingsWindowTest : public ::testing::Test {
 public:
  // Widgets are found by their English labels and the language is global, so it is set before
  // anything is drawn and put back in the destructor.
  SettingsWindowTest() : driver(kSettingsScreen) {
    text::set_language(text::english());
    state.app.open_dialog = state::dialogs::Settings{};
  }
  ~SettingsWindowTest() override { text::set_language(text::english()); }

  LauncherApp& app() { return state.app; }
  // The window on `record_`'s road.
  std::function<void(Ui&)> draw() {
    // The record is read again in every frame, so a test can point `record_` elsewhere before
    // drawing and get the other form of the window.
    return [this](Ui& root) {
      testing::show_dialogs_applied(root, driver.world(*record_), state.app, state.shell);
    };
  }
  // The window learns its size in the first frame and its Arabic glyphs
  // (asked for in the first) move the text once more.
  void settle() {
    for (int pass = 0; pass < 4; ++pass) driver.run(draw());
  }
  // One label can belong to several widgets, such as a check box and the text beside it; giving
  // the type tells them apart.
  std::optional<WidgetRecord> record(std::string_view label, std::optional<WidgetType> type = std::nullopt) {
    return driver.record(label, type);
  }
  // This is the full history since the fixture was made. It is never emptied, so counts in a test
  // add up.
  std::vector<requests::DownloadCache> cache_requests() const {
    return state.host->sent<requests::DownloadCache>();
  }

  StateFixture state;
  LibraryDriver driver;
  const catalog::Brand* record_ = &catalog::current_brand();
};

// ---- the pure parts ----

TEST(SettingsViewTest, TheReportIsAskedForWhenAbsentOrOlderThanFiveSeconds) {
  struct Case {
    std::optional<double> received_at;  // none: no record
    double now;
    bool sends;
  };
  // The limit itself is still fresh: at 15.0 the answer is exactly 5 seconds old and nothing is
  // sent, at 15.1 it is. A record stamped later than now, 10.0 against 3.0, has a negative age and
  // counts as fresh too.
  const std::vector<Case> table{{std::nullopt, 0.0, true}, {std::nullopt, 42.0, true}, {10.0, 14.9, false},
                                {10.0, 15.0, false},       {10.0, 15.1, true},         {10.0, 3.0, false}};
  for (const Case& c : table) {
    SCOPED_TRACE(c.now);
    StateFixture state;
    state.context.time = c.now;
    if (c.received_at)
      state.context.put(state::kDownloadCacheStateId,
                        state::DownloadCacheRecord{{"/x", {}, 7, false}, *c.received_at});
    // The return value and the sent request have to agree, so a caller can rely on the result to
    // know whether a request went out.
    EXPECT_EQ(state::refresh_download_cache(current_view(), state.app, state.context), c.sends);
    EXPECT_EQ(state.host->sent<requests::DownloadCache>().size(), c.sends ? 1u : 0u);
    const state::DownloadCacheRecord stored = state::download_cache_record(state.context);
    // Asking stamps the record with the current time without waiting for the answer, which keeps
    // the following frames from asking again. Rows that send nothing all have a time of their own,
    // so reading it here is valid.
    EXPECT_EQ(stored.received_at, c.sends ? c.now : *c.received_at);
    // The report itself is kept as it was.
    if (c.received_at) {
      // Only the time moves on a refresh, so the last known folder stays on screen while the new
      // answer is on its way.
      EXPECT_EQ(stored.report.folder, "/x");
    }
  }
}

TEST(SettingsViewTest, FolderLineReadsLoadingUntilAFolderIsReported) {
  // An empty folder is what marks a report that has not come in yet; the size and the time play no
  // part in the text.
  EXPECT_EQ(state::cache_folder_line({}), "Loading…");
  EXPECT_EQ(state::cache_folder_line({{"/home/u/.cache/vakro", {}, 0, false}, 1.0}), "/home/u/.cache/vakro");
}

TEST(SettingsViewTest, GeometryFollowsTheVisibleArea) {
  struct Case {
    Vec2 screen;
    float signed_width, feed_width, max_height, scroll_height;
  };
  // Both widths leave 80 points of the screen free and stop at 560 and 520: 620 gives 540 for the
  // signed form and the full 520 for the feed. Heights leave 80 as well, and neither goes below 0.
  // The scroll height has a floor of 100, even where the window itself may be no higher than 0.
  const std::vector<Case> table{{{1120, 760}, 560, 520, 680, 550},
                                {{620, 300}, 540, 520, 220, 100},
                                {{100, 250}, 20, 20, 170, 100},
                                {{50, 60}, 0, 0, 0, 100}};
  for (const Case& c : table) {
    SCOPED_TRACE(c.screen.x);
    EXPECT_EQ(state::settings_content_width(c.screen.x, false), c.signed_width);
    EXPECT_EQ(state::settings_content_width(c.screen.x, true), c.feed_width);
    EXPECT_EQ(state::settings_max_height(c.screen.y), c.max_height);
    EXPECT_EQ(state::settings_scroll_height(c.screen.y), c.scroll_height);
  }
}

TEST(SettingsViewTest, FeedFooterStacksOnlyWhenBothButtonsDoNotFit) {
  using state::FeedFooter;
  EXPECT_EQ(state::feed_footer(true, 200, 90, 8, 3, 520), (FeedFooter{false, 34}));
  // The edge case: 200 + 90 + 8 is 298, so that width just fits. One point less stacks the
  // buttons, and the height becomes 34 + 3 + 34 = 71.
  EXPECT_EQ(state::feed_footer(true, 200, 90, 8, 3, 298), (FeedFooter{false, 34}));
  EXPECT_EQ(state::feed_footer(true, 200, 90, 8, 3, 297), (FeedFooter{true, 71}));
  // With a single button there is nothing to stack, so the footer stays one row high even at a
  // width of 100.
  EXPECT_EQ(state::feed_footer(false, 200, 90, 8, 3, 100), (FeedFooter{false, 34}));
  EXPECT_EQ(state::feed_body_height(680, 60, 34, 3), 559);
  // Title and footer alone need 131 points of the 100 there are; the body's height stops at 0 and
  // does not turn negative.
  EXPECT_EQ(state::feed_body_height(100, 60, 71, 3), 0);
}

TEST(SettingsViewTest, LabelsAndLanguageChip) {
  using settings::AutoCheck;
  const std::vector<std::pair<AutoCheck, std::string_view>> labels{
      {AutoCheck::Never, "Never"}, {AutoCheck::OnStart, "On start"}, {AutoCheck::EveryHours, "Every N hours"},
      {AutoCheck::Off, "Off"},     {AutoCheck::Daily, "Daily"},      {AutoCheck::Weekly, "Weekly"}};
  for (const auto& [value, label] : labels) EXPECT_EQ(state::auto_check_label(value), label);
  EXPECT_EQ(state::language_chip("en"), 0);
  EXPECT_EQ(state::language_chip("ar"), 1);
  // The match is exact, with no folding of case and no cutting of regions. None of these codes
  // selects a chip, so under "auto" both stand unselected.
  for (std::string_view other : {"auto", "", "de", "ar-EG", "EN"})
    EXPECT_EQ(state::language_chip(other), std::nullopt) << other;
}

TEST(NumberFieldTest, TypedTextStoresOnlyWholeNumbersWithinTheLimits) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> stored;
  };
  // Numbers out of range are clamped, while text that is no plain number gives nothing, so the
  // caller can keep the old value. Digits too many for 64 bits still count as a large number and
  // give 168. Outer spaces are dropped; signs, decimals, trailing letters and Arabic digits are
  // refused.
  const std::vector<Case> table{{"12", 12},
                                {" 7 ", 7},
                                {"500", 168},
                                {"0", 1},
                                {"000", 1},
                                {"99999999999", 168},
                                {"184467440737095516160000", 168},
                                {"", std::nullopt},
                                {"  ", std::nullopt},
                                {"abc", std::nullopt},
                                {"-5", std::nullopt},
                                {"+5", std::nullopt},
                                {"1.5", std::nullopt},
                                {"12a", std::nullopt},
                                {"١٢", std::nullopt}};
  for (const Case& c : table) EXPECT_EQ(parse_clamped_integer(c.text, 1, 168), c.stored) << c.text;
}

TEST(NumberFieldTest, DragMovesAQuarterPerPointFromTheClampedStart) {
  struct Case {
    std::uint64_t start;
    double points;
    std::uint64_t value;
  };
  // The step is cut towards zero: 40 points give 10 and 6 becomes 16, while 3.9 points either way
  // give 0.975 and move nothing. The start is clamped before the step is added, so 500 with -4
  // points gives 168 - 1 = 167. A distance that is not a number moves nothing.
  const std::vector<Case> table{{6, 40, 16},    {6, 3.9, 6},         {6, -3.9, 6}, {6, -4, 5},
                                {6, 1e9, 168},  {6, -1e9, 1},        {0, 0, 1},    {500, 0, 168},
                                {500, -4, 167}, {6, std::nan(""), 6}};
  for (const Case& c : table) {
    EXPECT_EQ(dragged_integer(c.start, c.points, 1, 168), c.value) << c.start << " " << c.points;
  }
}

// ---- drawn through the dispatcher ----

TEST_F(SettingsWindowTest, FirstOpeningAsksOnceAndAnAnswerHoldsForFiveSeconds) {
  settle();
  // Four frames were drawn and one request went out, since the first frame's asking already
  // stamped the record.
  EXPECT_EQ(cache_requests(), std::vector{requests::DownloadCache{requests::kReportCache}});
  EXPECT_TRUE(record("Loading…", WidgetType::Label));
  EXPECT_TRUE(record("0.0 KB", WidgetType::Label));

  GuiFrameContext context(driver.gui());
  state::ViewContext world = driver.world();
  (void)state::apply_backend_event(
      world, app(), context,
      backend::events::DownloadCacheState{"/home/u/.cache/vakro", {}, 2'001'500, false});
  // The waits below count from this moment, on the driver's clock and not the machine's.
  const double answered = driver.driver().time();
  driver.run(draw());
  EXPECT_TRUE(record("/home/u/.cache/vakro", WidgetType::Label));
  EXPECT_TRUE(record("2.0 MB", WidgetType::Label));
  ASSERT_TRUE(driver.click("Done", draw(), WidgetType::Button));
  ASSERT_FALSE(app().open_dialog.has_value());

  // The window is closed while this runs, so the frames only let time pass; an open window would
  // ask again by itself once the answer grew too old.
  const auto wait_until = [&](double seconds) {
    while (driver.driver().time() < answered + seconds) driver.run(draw());
  };
  // Four seconds after the answer the record is still fresh, so opening the window again sends
  // nothing.
  wait_until(4);
  app().open_dialog = state::dialogs::Settings{};
  driver.run(draw());
  EXPECT_EQ(cache_requests().size(), 1u);
  // The last known state shows at once.
  EXPECT_TRUE(record("/home/u/.cache/vakro", WidgetType::Label));
  // Closed again before the wait goes past the limit, so that the second request can only come
  // from the opening that follows.
  app().open_dialog.reset();
  wait_until(6);
  app().open_dialog = state::dialogs::Settings{};
  driver.run(draw());
  EXPECT_EQ(cache_requests().size(), 2u);
  // No answer has been applied since the second request, yet another frame does not repeat it.
  driver.run(draw());
  EXPECT_EQ(cache_requests().size(), 2u);
}

TEST_F(SettingsWindowTest, DoneSetsTheCloseFlagOnlyInTheFrameOfItsClick) {
  std::vector<bool> flags;
  const auto window = [&](Ui& root) {
    // Starting from true shows that the window writes the flag in every frame and does not merely
    // raise it.
    bool close = true;  // the window clears it itself
    (void)settings_window(root, driver.world(), close, app(), state.shell);
    flags.push_back(close);
  };
  for (int pass = 0; pass < 4; ++pass) driver.run(window);
  ASSERT_TRUE(driver.click("Done", window, WidgetType::Button));
  driver.run(window);
  // Four plain frames, three that the click takes, and one more. The flag is up only in the last
  // of the click's three and is down again in the next frame.
  EXPECT_EQ(flags, (std::vector<bool>{false, false, false, false, false, false, true, false}));
}

// "Done" is the accent kind in both themes: its own blue at rest, lighter
// under the pointer and at alpha 217 while held, never the palette's accent
// (the selection's fill).
TEST_F(SettingsWindowTest, DoneIsFilledWithTheAccentKindsBlue) {
  struct Case {
    const char* name;
    bool over = false;
    bool held = false;
    Colour fill;
  };
  const Case cases[] = {{"at rest", false, false, {2, 132, 199, 255}},
                        {"hovered", true, false, {14, 154, 223, 255}},
                        {"held", true, true, {2, 112, 169, 217}}};
  // The expected fills do not depend on the theme, so the same three cases run under both.
  for (const bool dark : {false, true}) {
    driver.gui().set_system_dark(dark);
    app().open_dialog = state::dialogs::Settings{};
    settle();
    const auto done = record("Done", WidgetType::Button);
    ASSERT_TRUE(done.has_value());
    const Vec2 at = done->rect.center();
    // Counts the vertices that have exactly this colour in or around the button, over all draw
    // lists. The rectangle is grown by one point so that vertices on its border are not lost.
    const auto painted = [&](const ImDrawData& drawn, Colour colour) {
      int count = 0;
      for (int l = 0; l < drawn.CmdListsCount; ++l) {
        for (const ImDrawVert& v : drawn.CmdLists[l]->VtxBuffer) {
          if (v.col == colour_to_imgui(colour) && done->rect.expand(1).contains(Vec2{v.pos.x, v.pos.y}))
            ++count;
        }
      }
      return count;
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(dark ? "dark, " : "light, ") + c.name);
      // Moving and pressing get a frame each, and the drawing that is measured comes from one
      // more, after the button has taken on its state.
      driver.run(draw(), {PointerMoved{c.over ? at : Vec2{4, 4}}});
      if (c.held) driver.run(draw(), {button(at, true)});
      const ImDrawData& drawn = driver.run(draw());
      EXPECT_GE(painted(drawn, c.fill), 4);  // the fill's corners at least
      // Checked in every state, because the palette's accent is a blue meant for another purpose
      // and would be easy to mix up with this fill.
      EXPECT_EQ(painted(drawn, palette(driver.gui()).accent), 0);
    }
    // Let go away from it: no click.
    driver.run(draw(), {PointerMoved{Vec2{4, 4}}});
    driver.run(draw(), {button(Vec2{4, 4}, false)});
  }
}

TEST_F(SettingsWindowTest, CacheStatesShowWhatTheButtonsMayDo) {
  settle();
  GuiFrameContext context(driver.gui());
  state::ViewContext world = driver.world();
  (void)state::apply_backend_event(world, app(), context,
                                   backend::events::DownloadCacheState{"/cache", {}, 1'500, true});
  driver.run(draw());
  // Both records are dereferenced below, so the test has to stop here if either is absent.
  ASSERT_TRUE(record("Clear cache") && record("Open"));
  EXPECT_FALSE(record("Clear cache")->enabled);
  EXPECT_TRUE(record("Open")->enabled);
  EXPECT_TRUE(record("Downloads are active; cache clearing is unavailable."));
  // The driver can click a disabled button, but nothing may come of it: the list below holds the
  // first report and the folder request, and no clearing.
  ASSERT_TRUE(driver.click("Clear cache", draw()));
  ASSERT_TRUE(driver.click("Open", draw()));
  EXPECT_EQ(cache_requests(), (std::vector{requests::DownloadCache{requests::kReportCache},
                                           requests::DownloadCache{requests::kOpenCacheFolder}}));

  (void)state::apply_backend_event(
      world, app(), context, backend::events::DownloadCacheState{"/cache", "disk is read-only", 0, false});
  driver.run(draw());
  // The new answer reports no active downloads, so clearing is allowed again even though it also
  // carries an error; a failed action can be retried.
  EXPECT_TRUE(record("Clear cache")->enabled);
  EXPECT_FALSE(record("Downloads are active; cache clearing is unavailable."));
  // The window shows its own general sentence and, as a separate text, the reason from the
  // backend.
  EXPECT_TRUE(record("The cache action could not be completed."));
  EXPECT_TRUE(record("disk is read-only"));
  ASSERT_TRUE(driver.click("Clear cache", draw()));
  EXPECT_EQ(cache_requests().back(), requests::DownloadCache{requests::kClearCache});

  (void)state::apply_backend_event(world, app(), context,
                                   backend::events::DownloadCacheState{"/cache", {}, 0, false});
  driver.run(draw());
  // Every answer replaces the one before, so one without an error takes both texts away.
  EXPECT_FALSE(record("The cache action could not be completed."));
  EXPECT_FALSE(record("disk is read-only"));
}

TEST_F(SettingsWindowTest, ChipsStoreTheirValueAndTheHoursFieldFollowsTheSchedule) {
  // The steps below need "auto" as the start: it matches neither language chip, so both must be
  // drawn unselected.
  ASSERT_EQ(app().settings.language, "auto");
  settle();
  EXPECT_EQ(record("English")->selected, false);
  EXPECT_EQ(record("العربية")->selected, false);
  ASSERT_TRUE(driver.click("English", draw()));
  EXPECT_EQ(app().settings.language, "en");
  // The chip is drawn from the stored language, so its new state is read after one more frame.
  driver.run(draw());
  EXPECT_EQ(record("English")->selected, true);

  ASSERT_TRUE(driver.click("Dark", draw()));
  EXPECT_EQ(app().settings.theme, settings::ThemeChoice::Dark);
  // The one channel there is shows chosen and changes nothing.
  EXPECT_EQ(record("Beta")->selected, true);
  EXPECT_FALSE(record("Stable — not available yet")->enabled);

  // A value put in by the test, so that it can be recognised after the schedule has been changed
  // and changed back.
  app().settings.vakro.check_hours = 9;
  driver.run(draw());
  ASSERT_TRUE(record("Hours", WidgetType::Other));
  EXPECT_EQ(record("Hours", WidgetType::Other)->value, "9");
  ASSERT_TRUE(driver.click("On start", draw()));
  EXPECT_EQ(app().settings.vakro.automatic_checks, settings::AutoCheck::OnStart);
  // The field goes away with the schedule it belongs to, but its number stays stored: coming back
  // to the hourly schedule must show 9 again, not a default.
  EXPECT_FALSE(record("Hours"));
  ASSERT_TRUE(driver.click("Every N hours", draw()));
  EXPECT_EQ(app().settings.vakro.check_hours, 9);
  EXPECT_EQ(record("Hours", WidgetType::Other)->value, "9");
}

TEST_F(SettingsWindowTest, TypedHoursAreClampedAndTextThatIsNoNumberStoresNothing) {
  settle();
  // The click turns the value into a text field, which is there from the next frame on. What is
  // typed replaces the old text: after "0" has stored 1, typing "12" gives 12 and not 112. A
  // failed assertion leaves this lambda only, not the test around it.
  const auto type_hours = [&](std::string_view text, int commit_key) {
    ASSERT_TRUE(driver.click("Hours", draw(), WidgetType::Other));
    driver.run(draw());
    ASSERT_TRUE(record("Hours", WidgetType::TextEdit));
    driver.run(draw(), {TextEvent{std::string(text)}});
    driver.press(commit_key, draw());
    driver.run(draw());
  };
  struct Case {
    std::string_view typed;
    std::uint16_t stored;
  };
  // Each starts from the value the one before left.
  const std::vector<Case> table{{"500", 168}, {"0", 1},   {"12", 12},
                                {"abc", 12},  {"-5", 12}, {"99999999999", 168}};
  for (const Case& c : table) {
    SCOPED_TRACE(c.typed);
    type_hours(c.typed, keys::kEnter);
    EXPECT_EQ(app().settings.vakro.check_hours, c.stored);
    // The value drawn is checked beside the stored one, since the field must show the clamped
    // number and not the text that was typed.
    EXPECT_EQ(record("Hours", WidgetType::Other)->value, std::to_string(c.stored));
  }
  // Moving the focus away stores what was typed, too.
  type_hours("24", keys::kTab);
  EXPECT_EQ(app().settings.vakro.check_hours, 24);
  // Esc leaves the typing, stores nothing and keeps the window open.
  type_hours("99", keys::kEscape);
  EXPECT_EQ(app().settings.vakro.check_hours, 24);
  EXPECT_TRUE(app().open_dialog.has_value());
  EXPECT_TRUE(record("Hours", WidgetType::Other));
  // From the keyboard alone: the focused value takes Enter to start typing.
  driver.press(keys::kEnter, draw());
  driver.run(draw());
  ASSERT_TRUE(record("Hours", WidgetType::TextEdit));
  driver.run(draw(), {TextEvent{"48"}});
  driver.press(keys::kEnter, draw());
  EXPECT_EQ(app().settings.vakro.check_hours, 48);
}

TEST_F(SettingsWindowTest, DraggingTheHoursStaysWithinOneTo168) {
  app().settings.vakro.check_hours = 6;
  settle();
  // Taken once, because every drag starts from the same spot however far the one before went.
  const Vec2 at = record("Hours", WidgetType::Other)->rect.center();
  const auto drag = [&](float dx) {
    driver.run(draw(), {PointerMoved{at}});
    driver.run(draw(), {button(at, true)});
    // The way is split into four moves, so the drag is first recognised and then followed; for 40
    // points the pointer goes to 10, 20, 30 and 40.
    for (int step = 1; step <= 4; ++step) driver.run(draw(), {PointerMoved{at + Vec2{dx * step / 4, 0}}});
    driver.run(draw(), {button(at + Vec2{dx, 0}, false)});
  };
  drag(40);
  // The slop before a drag starts is not counted, so the move is a little short of 10.
  EXPECT_GE(app().settings.vakro.check_hours, 14);
  EXPECT_LE(app().settings.vakro.check_hours, 16);
  // 2000 points are worth about 500 hours, more than the whole range, so either direction ends at
  // a limit.
  drag(2000);
  EXPECT_EQ(app().settings.vakro.check_hours, 168);
  drag(-2000);
  EXPECT_EQ(app().settings.vakro.check_hours, 1);
  // A stored value beyond the limits shows and drags from the limit.
  app().settings.vakro.check_hours = 500;
  driver.run(draw());
  EXPECT_EQ(record("Hours", WidgetType::Other)->value, "168");
  // Counted from 500 this drag would end near 490 and be clamped to 168 again. A result below 168
  // therefore shows that it started from the limit.
  drag(-40);
  EXPECT_LT(app().settings.vakro.check_hours, 168);
}

TEST_F(SettingsWindowTest, OnlyTheBoxTogglesItsField) {
  settle();
  struct Toggle {
    std::string_view label;
    bool LauncherApp::*unused = nullptr;
  };
  // Returns a reference to the live field, so each call sees what the last click did. Any label
  // not named here means the installers' field.
  const auto value = [&](std::string_view label) -> bool& {
    if (label == "Reduce motion") return app().settings.vakro.reduce_motion;
    if (label == "Update notifications") return app().settings.notify;
    return app().settings.vakro.keep_installers;
  };
  for (std::string_view label :
       {"Reduce motion", "Update notifications", "Keep installers after installing"}) {
    SCOPED_TRACE(label);
    const bool before = value(label);
    ASSERT_TRUE(record(label, WidgetType::CheckBox));
    EXPECT_EQ(record(label, WidgetType::CheckBox)->selected, before);
    // The text and the box are separate widgets under one label; a click on the text must leave
    // the value alone.
    ASSERT_TRUE(driver.click(label, draw(), WidgetType::Label));
    EXPECT_EQ(value(label), before);
    ASSERT_TRUE(driver.click(label, draw(), WidgetType::CheckBox));
    EXPECT_EQ(value(label), !before);
    // And from the keyboard: the box keeps the focus a click gave it.
    driver.press(keys::kSpace, draw());
    EXPECT_EQ(value(label), before);
  }
}

TEST_F(SettingsWindowTest, UnsignedLineAndAddRepository) {
  settle();
  // The line is there in both states and only its last word changes with the switch, which the app
  // holds outside its settings.
  EXPECT_TRUE(record("Unsigned test channel switch: inactive"));
  app().allow_unsigned = true;
  driver.run(draw());
  EXPECT_TRUE(record("Unsigned test channel switch: active"));

  GuiFrameContext context(driver.gui());
  // There is no page state before the click, so the one found afterwards must come from the
  // button.
  ASSERT_EQ(context.get<state::AddRepositoryState>(state::kAddRepositoryId), nullptr);
  // The language chips' Arabic name holds its taller line: the button may
  // lie below the body's fold.
  driver.run(draw(), {PointerMoved{record("Theme")->rect.center()}});
  // The pointer was first put over the body so that the wheel reaches it. The distance is meant to
  // be longer than the content, which brings the body to its end, and the two frames that follow
  // let the new position settle before the click.
  driver.run(draw(), {MouseWheel{WheelUnit::Point, {0, -2000}, WheelPhase::Moving, {}}});
  for (int pass = 0; pass < 2; ++pass) driver.run(draw());
  ASSERT_TRUE(driver.click("Add repository…", draw()));
  const state::AddRepositoryState* page = context.get<state::AddRepositoryState>(state::kAddRepositoryId);
  ASSERT_NE(page, nullptr);
  state::AddRepositoryState fresh;
  fresh.open = true;
  EXPECT_EQ(*page, fresh);
  // The settings stay open beneath the page.
  EXPECT_TRUE(app().open_dialog.has_value());
}

// In the whole frame: the page opens over the settings, and Esc, which the
// page does not take, closes neither.
TEST_F(SettingsWindowTest, AddRepositoryOpensItsPageOverTheSettings) {
  // Draws the complete frame and not just the dialogs as draw() does, because the page that opens
  // on top is part of it.
  const auto frame = [this](Ui& root) { frame::draw_frame(state.app, root, state.shell); };
  for (int pass = 0; pass < 5; ++pass) driver.run(frame);
  // The page's field must be absent at first, or finding it after the click would prove nothing.
  ASSERT_FALSE(record("Repository URL (HTTPS)"));
  // The button lies below the body's fold in the frame's shorter content area.
  driver.run(frame, {PointerMoved{record("Theme")->rect.center()}});
  driver.run(frame, {MouseWheel{WheelUnit::Point, {0, -2000}, WheelPhase::Moving, {}}});
  for (int pass = 0; pass < 2; ++pass) driver.run(frame);
  ASSERT_TRUE(driver.click("Add repository…", frame));
  for (int pass = 0; pass < 3; ++pass) driver.run(frame);
  EXPECT_TRUE(record("Repository URL (HTTPS)", WidgetType::TextEdit));
  driver.press(keys::kEscape, frame);
  driver.run(frame);
  EXPECT_TRUE(record("Repository URL (HTTPS)", WidgetType::TextEdit));
  EXPECT_TRUE(app().open_dialog.has_value());
}

TEST_F(SettingsWindowTest, AListWithoutTheCoreRepositoryRegainsItWhenDrawn) {
  // One drawn frame is enough to repair the list: the window puts the core repository back into
  // the stored settings without any click.
  app().settings.vakro.repositories.clear();
  driver.run(draw());
  ASSERT_EQ(app().settings.vakro.repositories.size(), 1u);
  EXPECT_EQ(app().settings.vakro.repositories.front().id, model::kCoreRepositoryId);
}

TEST_F(SettingsWindowTest, ArabicRowsRunFromTheRightEdge) {
  // Set before the first frame, so that settle() covers the Arabic glyphs as well; the fixture's
  // destructor goes back to English.
  text::set_language(*text::language_by_code("ar"));
  settle();
  const auto title = record(text::tr("Settings"));
  ASSERT_TRUE(title);
  // The title's right edge is the line on which every row has to begin.
  const float right = title->rect.max.x;
  for (std::string_view label :
       {text::tr("Language"), std::string_view("English"), text::tr("System"), text::tr("Beta"),
        text::tr("Reduce motion"), text::tr("Never"), text::tr("Open"), text::tr("Repositories"),
        text::tr("Add repository…"), text::tr("Done"), std::string_view("Vakro Launcher 0.4.1 r10")}) {
    SCOPED_TRACE(label);
    const auto found = record(label);
    ASSERT_TRUE(found);
    // Half a point of tolerance allows for rounding in the layout.
    EXPECT_NEAR(found->rect.max.x, right, 0.5f);
  }
  // The version line is not shaped right to left: its digits keep their order.
  EXPECT_TRUE(record("Vakro Launcher 0.4.1 r10", WidgetType::Label));
}

// ---- the feed form ----

struct FeedFooterSeen {
  std::optional<WidgetRecord> quit;
  std::optional<WidgetRecord> done;
};

// The driver lives only for this call, so the records are returned by value. The state belongs to
// the caller, who looks afterwards at what was sent to its host.
FeedFooterSeen feed_footer_at(Vec2 screen, bool can_install, StateFixture& state) {
  LibraryDriver driver(screen);
  state.app.can_install = can_install;
  state.app.open_dialog = state::dialogs::Settings{};
  for (int pass = 0; pass < 4; ++pass)
    driver.run(
        [&](Ui& root) { testing::show_dialogs_applied(root, driver.feed_world(), state.app, state.shell); });
  return {driver.record("Quit Vakro Launcher", WidgetType::Button),
          driver.record("Done", WidgetType::Button)};
}

TEST(SettingsFeedFormTest, FooterKeepsBothButtonsInOneRowUntilTheyDoNotFit) {
  StateFixture wide_state;
  const FeedFooterSeen wide = feed_footer_at({1120, 760}, true, wide_state);
  ASSERT_TRUE(wide.quit && wide.done);
  // Equal centres mean one row, even if the two buttons should differ in height.
  EXPECT_EQ(wide.quit->rect.center().y, wide.done->rect.center().y);
  EXPECT_LT(wide.quit->rect.max.x, wide.done->rect.min.x);
  EXPECT_GE(wide.done->rect.width(), 90);

  StateFixture narrow_state;
  // A 320 point screen leaves the content 240 points, too few for both buttons side by side.
  const FeedFooterSeen narrow = feed_footer_at({320, 760}, true, narrow_state);
  ASSERT_TRUE(narrow.quit && narrow.done);
  EXPECT_GE(narrow.done->rect.min.y, narrow.quit->rect.max.y);
  // "Done" alone at the far edge of its row.
  EXPECT_GT(narrow.done->rect.max.x, narrow.quit->rect.max.x - 1);

  StateFixture viewer_state;
  // At the same narrow width but without the right to install, "Quit" is gone and "Done" has the
  // footer to itself.
  const FeedFooterSeen viewer = feed_footer_at({320, 760}, false, viewer_state);
  EXPECT_FALSE(viewer.quit);
  ASSERT_TRUE(viewer.done);
  // Nothing asks for the download cache on this road.
  for (StateFixture* state : {&wide_state, &narrow_state, &viewer_state})
    EXPECT_TRUE(state->host->sent<requests::DownloadCache>().empty());
}

TEST_F(SettingsWindowTest, FeedFormQuitsThroughTheShellAndDoneCloses) {
  // Has to happen before the first frame: the record decides which form of the window is drawn.
  record_ = &release_feed_record();
  app().can_install = true;
  settle();
  EXPECT_TRUE(record("Settings", WidgetType::Label));
  EXPECT_TRUE(record("Vakro Launcher 0.4.1 r10"));
  EXPECT_TRUE(record("Language"));       // the feed form's body
  EXPECT_FALSE(record("Repositories"));  // the signed form's sections
  ASSERT_TRUE(driver.click("Quit Vakro Launcher", draw(), WidgetType::Button));
  // The fake shell counts the request and nothing ends, so the window is still open for the click
  // on "Done".
  EXPECT_EQ(state.shell.quits, 1);
  EXPECT_TRUE(app().open_dialog.has_value());
  ASSERT_TRUE(driver.click("Done", draw(), WidgetType::Button));
  EXPECT_FALSE(app().open_dialog.has_value());
  // Closing must not quit as well, so the count stays at one.
  EXPECT_EQ(state.shell.quits, 1);
}

TEST(SettingsWindowWidthTest, PrimaryButtonWidthIsTheButtonsOwn) {
  LibraryDriver driver;
  float measured = 0;
  std::optional<WidgetRecord> drawn;
  driver.run([&](Ui& root) {
    // Measured in the same frame and context as the button drawn next, so both use the same font
    // and scale. A minimum of 0 leaves the label's natural width in charge.
    measured = primary_button_width(root.context(), "Quit Vakro Launcher", 0);
    (void)primary_button(root, "Quit Vakro Launcher", ButtonKind::Secondary);
  });
  drawn = driver.record("Quit Vakro Launcher");
  ASSERT_TRUE(drawn);
  EXPECT_FLOAT_EQ(measured, drawn->rect.width());
  driver.run([&](Ui& root) { measured = primary_button_width(root.context(), "Done", 90); });
  // The short label needs less than 90 points, so the minimum decides and comes back exactly.
  EXPECT_EQ(measured, 90);
}

}  // namespace
}  // namespace vakro::ui::dialogs
