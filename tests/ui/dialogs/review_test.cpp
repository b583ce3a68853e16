// The toolbar's actions and summary and the update review inside the whole
// frame, headless: what they show (the accessibility record), where (its
// rectangles), and what a click sends (the fake backend's transcript) or
// opens (the toolkit memory and the dialog slot).
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/state_fakes.h"
#include "text/format.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/context/gui_frame_context.h"
#include "ui/dialogs/update_review.h"
#include "ui/frame/frame.h"
#include "ui/library/library_driver.h"
#include "ui/library/primary_action.h"
#include "ui/state/status_texts.h"
#include "ui/state/update_review_record.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"

namespace vakro::ui::dialogs {
namespace {

using state::LauncherApp;
using state::RequirementVerdict;
using state::UpdateReviewRecord;
using state::testing::installed_at;
using state::testing::release_of;
using state::testing::StateFixture;
namespace requests = backend::requests;

// Several expectations rest on this size: the width caps the review's column at 620, and the
// list's height limit is a share of 760.
constexpr Vec2 kReviewScreen{1120, 760};

PointerButtonEvent button(Vec2 at, bool pressed) {
  PointerButtonEvent event;
  event.position = at;
  event.pressed = pressed;
  return event;
}

// Makes the row count as one update, from 1.0.0 to 2.0.0. The id must name an existing row, since
// the result of the search is used unchecked.
void make_updatable(LauncherApp& app, std::string_view id, std::string_view notes = "") {
  state::AppRow& row = *app.find_row(id);
  row.installed_reported = true;
  row.installed = installed_at("1.0.0");
  row.offer(release_of("2.0.0", 1, notes), state::testing::kTestMachine);
  row.requirement_verdict = RequirementVerdict{{}, false};
}

// The launcher adds one to the updates on offer: with a single updatable app the toolbar then
// reads "Update all (2)".
void offer_launcher(LauncherApp& app) {
  app.launcher_update = release_of("0.5.0", 1, "Launcher notes", "Vakro Launcher 0.5.0");
  app.can_self_update = true;
}

class Window {
 public:
  // Writes only the language setting. Tests that look for translated labels call text::tr after
  // frames have run with it.
  explicit Window(std::string_view language = "en", Vec2 screen = kReviewScreen)
      : context_(GuiContext::create()), driver_(context_, screen) {
    install_fonts(*context_, nullptr);
    state.app.settings.language = std::string(language);
  }

  LauncherApp& app() { return state.app; }
  GuiContext& context() { return *context_; }

  // Draws the whole window once with the given input. The font callback returns none, so no
  // language brings a font of its own into these runs.
  void frame(std::vector<InputEvent> events = {}) {
    driver_.run(
        [this](Ui& root) {
          frame::draw_frame(state.app, root, state.shell,
                            [](const text::Language&) { return std::optional<FontRecord>(); });
        },
        std::move(events));
  }
  // Past the first frame and the areas' and modals' unseen one.
  void settle() {
    for (int i = 0; i < 4; ++i) frame();
  }
  // Finds the first widget with the label and moves, presses and releases in three separate
  // frames. False means only that the label is not there; a disabled widget gives true, so the
  // tests for those check what did not happen.
  bool click(std::string_view label) {
    const std::optional<WidgetRecord> found = record(label);
    if (!found) return false;
    const Vec2 at = found->rect.center();
    frame({PointerMoved{at}});
    frame({button(at, true)});
    frame({button(at, false)});
    return true;
  }
  // Matches the whole label, so "Update all" does not find "Update all (2)". The result is a copy
  // and stays valid when later frames replace the records.
  std::optional<WidgetRecord> record(std::string_view label) const {
    for (const WidgetRecord& r : context_->accessibility()) {
      if (r.label == label) return r;
    }
    return std::nullopt;
  }
  // The last widget of that label: the review is drawn over the window's own.
  std::optional<WidgetRecord> last_record(std::string_view label) const {
    std::optional<WidgetRecord> last;
    for (const WidgetRecord& r : context_->accessibility()) {
      if (r.label == label) last = r;
    }
    return last;
  }
  std::size_t count(std::string_view label) const {
    return static_cast<std::size_t>(std::ranges::count_if(
        context_->accessibility(), [&](const WidgetRecord& r) { return r.label == label; }));
  }
  bool any_label_starting(std::string_view start) const {
    return std::ranges::any_of(context_->accessibility(),
                               [&](const WidgetRecord& r) { return r.label.starts_with(start); });
  }
  // Null means that no review is open; the record in the toolkit's memory is the open state
  // itself. The pointer leads into that memory, so ask again after each frame.
  const UpdateReviewRecord* review() {
    return context_->find_memory<UpdateReviewRecord>(Id::from(state::kUpdateReviewId));
  }
  // Puts the record straight into memory, without an opening button. The record's flag decides
  // what Update now sends: true one request for all updates, false an install of the listed app.
  void open_review(UpdateReviewRecord record) {
    context_->memory<UpdateReviewRecord>(Id::from(state::kUpdateReviewId)) = std::move(record);
    settle();
  }

  StateFixture state;

 private:
  // Members are built in this order, and the driver's constructor takes the context, so the
  // context has to stand first.
  std::shared_ptr<GuiContext> context_;
  HeadlessDriver driver_;
};

TEST(Toolbar, NothingToUpdateDisablesUpdateAllAndSaysWhenItChecked) {
  Window window;
  window.settle();
  // No summary before a check has finished.
  EXPECT_FALSE(window.any_label_starting("Everything is up to date"));

  // The summary needs a finished check. Both values are set by hand, so no request has to run.
  window.app().checked_once = true;
  window.app().settings.last_check = 1'700'000'000;
  window.settle();
  const auto update_all = window.record("Update all (0)");
  ASSERT_TRUE(update_all.has_value());
  EXPECT_EQ(update_all->type, WidgetType::Button);
  EXPECT_FALSE(update_all->enabled);
  // The expected time comes from the same formatter as the shown one, so the test holds in any
  // time zone.
  EXPECT_TRUE(window.record("Everything is up to date · checked " + text::format_local_time(1'700'000'000)));
  EXPECT_FALSE(window.record("Retry").has_value());

  // A disabled button does nothing when clicked.
  ASSERT_TRUE(window.click("Update all (0)"));
  EXPECT_EQ(window.review(), nullptr);
}

TEST(Toolbar, WhileCheckingTheButtonWaitsBesideASpinnerAndTheSummaryHides) {
  Window window;
  window.app().checked_once = true;
  window.settle();
  const auto idle_check = window.record("Check for updates");
  ASSERT_TRUE(idle_check.has_value());
  EXPECT_TRUE(idle_check->enabled);
  ASSERT_TRUE(window.click("Check for updates"));
  EXPECT_TRUE(window.app().check_running);
  // Comparing the whole list checks two things at once: exactly one request was sent, and its flag
  // is true.
  EXPECT_EQ(window.state.host->sent<requests::CheckUpdates>(), (std::vector<requests::CheckUpdates>{{true}}));
  EXPECT_EQ(window.state.host->sent<requests::RefreshProfile>().size(), 1u);

  // The click's last frame is the one that starts the check, so a further frame is drawn before
  // reading how the toolbar looks during it.
  window.frame();
  const auto check = window.record("Check for updates");
  const auto checking = window.record("Checking…");
  ASSERT_TRUE(check.has_value());
  ASSERT_TRUE(checking.has_value());
  EXPECT_FALSE(check->enabled);
  EXPECT_FALSE(window.any_label_starting("Everything is up to date"));
  // The spinner stands between the button and the label.
  const float gap = checking->rect.min.x - check->rect.max.x;
  // The room left between the two must be at least one control's height, enough for the spinner to
  // stand there.
  EXPECT_GE(gap, window.context().style().spacing.interact_size.y);

  // A second click while checking sends nothing more.
  ASSERT_TRUE(window.click("Check for updates"));
  EXPECT_EQ(window.state.host->sent<requests::CheckUpdates>().size(), 1u);
}

TEST(Toolbar, TheGearOpensSettingsByPointerAndByKeyboard) {
  for (const bool keyboard : {false, true}) {
    SCOPED_TRACE(keyboard ? "keyboard" : "pointer");
    // A new window for each way of input, so the dialog opened by the pointer cannot pass for the
    // keyboard's.
    Window window;
    window.settle();
    const auto gear = window.record("Settings");
    ASSERT_TRUE(gear.has_value());
    EXPECT_EQ(gear->type, WidgetType::Button);
    EXPECT_FALSE(window.record("\u2699").has_value());  // named by the word, not the glyph
    if (keyboard) {
      // Tab until the gear holds the focus, then Enter.
      bool focused = false;
      // Press and release go in separate frames, as from a real keyboard. The limit of 40 ends the
      // search if the gear cannot take the focus.
      for (int i = 0; i < 40 && !focused; ++i) {
        window.frame({KeyEvent{keys::kTab, true, false, {}}});
        window.frame({KeyEvent{keys::kTab, false, false, {}}});
        const auto now = window.record("Settings");
        focused = now && now->focused;
      }
      ASSERT_TRUE(focused);
      window.frame({KeyEvent{keys::kEnter, true, false, {}}});
      window.frame({KeyEvent{keys::kEnter, false, false, {}}});
    } else {
      ASSERT_TRUE(window.click("Settings"));
    }
    ASSERT_TRUE(window.app().open_dialog.has_value());
    EXPECT_TRUE(std::holds_alternative<state::dialogs::Settings>(*window.app().open_dialog));
  }
}

TEST(Toolbar, AFailedCheckShowsItsErrorInTheInterfaceLanguageAndRetries) {
  struct Case {
    std::string_view language;
    std::string_view message;
  };
  // The error carries both languages in one text, divided by a slash. Each case expects its own
  // half only, so showing the whole text would fail.
  for (const Case& c : {Case{"en", "Server unreachable"}, Case{"ar", "تعذّر الوصول"}}) {
    SCOPED_TRACE(c.language);
    Window window(c.language);
    window.app().checked_once = true;
    window.app().find_row("raded")->offer(backend::ReleaseError{"Server unreachable / تعذّر الوصول"},
                                          state::testing::kTestMachine);
    window.settle();
    // The card may say it too; the summary adds one.
    const std::size_t shown = window.count(c.message);
    const std::size_t retries = window.count(text::tr("Retry"));
    EXPECT_GE(shown, 1u);
    const auto retry = window.record(text::tr("Retry"));
    ASSERT_TRUE(retry.has_value());
    // The toolbar's comes first, right under its message, above the cards.
    EXPECT_GE(retry->rect.min.y, window.record(c.message)->rect.max.y);
    // The card is found by its details label, made from the translated pattern and the product's
    // name. It serves as the lower limit for the toolbar's button.
    const std::string card = text::fill_placeholders(
        text::tr("{name} details"), {{"name", window.app().find_row("raded")->product->display_name}});
    ASSERT_TRUE(window.record(card).has_value());
    EXPECT_LT(retry->rect.max.y, window.record(card)->rect.min.y);
    // The click takes the first Retry on record, which the checks above have shown to be the
    // toolbar's.
    ASSERT_TRUE(window.click(text::tr("Retry")));
    EXPECT_TRUE(window.app().check_running);
    EXPECT_EQ(window.state.host->sent<requests::CheckUpdates>(),
              (std::vector<requests::CheckUpdates>{{true}}));
    EXPECT_EQ(window.state.host->sent<requests::RefreshProfile>().size(), 1u);
    window.frame();
    // Exactly one message and one button go, those of the summary. What the cards show stays while
    // the new check runs.
    EXPECT_EQ(window.count(c.message), shown - 1);
    EXPECT_EQ(window.count(text::tr("Retry")), retries - 1);
  }
}

TEST(Toolbar, OneAppAndTheLauncherReviewedTogetherAndUpdatedAll) {
  Window window;
  window.app().checked_once = true;
  make_updatable(window.app(), "daduded", "Faster export");
  offer_launcher(window.app());
  window.settle();
  EXPECT_TRUE(window.record("2 updates available").has_value());
  const auto count = window.record("Update all (2)");
  ASSERT_TRUE(count.has_value());
  EXPECT_TRUE(count->enabled);

  // Both the toolbar's and the summary's button open the same review.
  for (const std::string_view opener : {"Update all", "Update all (2)"}) {
    SCOPED_TRACE(opener);
    // Drops the review of the round before and draws without it. Otherwise the second opener would
    // be covered by the open review, and its record would prove nothing.
    window.context().forget_all(Id::from(state::kUpdateReviewId));
    window.settle();
    ASSERT_TRUE(window.click(opener));
    ASSERT_NE(window.review(), nullptr);
    // Only the app is listed by id. The flag marks a review of all updates, which is why Update
    // now sends a single request further down.
    EXPECT_EQ(*window.review(), (UpdateReviewRecord{{"daduded"}, true}));
  }
  window.settle();
  // The cards behind the review show the same names, so the last record of each is taken.
  const auto app = window.last_record("Vakro Photo");
  const auto notes = window.last_record("Faster export");
  const auto launcher = window.last_record("Vakro Launcher");
  const auto version = window.last_record("0.5.0");
  ASSERT_TRUE(app && notes && launcher && version);
  // Going down the column: the app, its notes, then the launcher and its version. Each must end
  // before the next begins, so this checks the order and that nothing overlaps.
  EXPECT_LT(app->rect.max.y, notes->rect.min.y);
  EXPECT_LT(notes->rect.max.y, launcher->rect.min.y);
  EXPECT_LT(launcher->rect.max.y, version->rect.min.y);
  EXPECT_TRUE(window.record("Launcher notes").has_value());

  ASSERT_TRUE(window.click("Update now"));
  EXPECT_EQ(window.state.host->sent<requests::UpdateAll>().size(), 1u);
  // The batch goes out as one request; installs for single apps beside it would start the same
  // work twice.
  EXPECT_TRUE(window.state.host->sent<requests::Install>().empty());
  EXPECT_EQ(window.review(), nullptr);
}

TEST(Toolbar, TheReleaseFeedRoadHasNone) {
  // Put in place before the window exists, so that the first frame already draws under this
  // record.
  library::testing::install_release_feed_record();
  Window window;
  // With a finished check and no updates the other toolbar shows both the button and the summary,
  // so their absence comes from the release feed alone.
  window.app().checked_once = true;
  window.settle();
  EXPECT_FALSE(window.record("Update all (0)").has_value());
  EXPECT_FALSE(window.any_label_starting("Everything is up to date"));
}

// Two apps could be updated but only one is in the review, so the request shows that the record's
// list is used and not everything on offer.
TEST(Review, FromACardItInstallsThatAppAndCloses) {
  Window window;
  make_updatable(window.app(), "daduded");
  make_updatable(window.app(), "raded");
  window.settle();
  {
    // The block ends the frame context's life before the next frames are drawn on the same
    // context.
    GuiFrameContext memory(window.context());
    state::show_update_review(memory, state::UpdateReviewRecord{{"raded"}, false});
  }
  window.settle();
  EXPECT_EQ(window.count("Vakro PDF"), 2u);  // the card's and the review's
  EXPECT_TRUE(window.record("Review updates").has_value());
  ASSERT_TRUE(window.click("Update now"));
  EXPECT_EQ(window.state.host->sent<requests::Install>(), (std::vector<requests::Install>{{"raded"}}));
  EXPECT_EQ(window.review(), nullptr);
}

TEST(Review, CancelClosesWithoutSending) {
  Window window;
  make_updatable(window.app(), "daduded");
  window.open_review({{"daduded"}, false});
  ASSERT_TRUE(window.click("Cancel"));
  EXPECT_EQ(window.review(), nullptr);
  // The whole transcript is empty, which rules out requests of other types as well as an install.
  EXPECT_TRUE(window.state.host->transcript.empty());
}

TEST(Review, UpdateNowByTabAndEnter) {
  Window window;
  make_updatable(window.app(), "daduded");
  window.open_review({{"daduded"}, false});
  bool focused = false;
  for (int i = 0; i < 10 && !focused; ++i) {
    window.frame({KeyEvent{keys::kTab, true, false, {}}});
    window.frame({KeyEvent{keys::kTab, false, false, {}}});
    // Read without a check, so the button has to be drawn in every frame of this loop; the open
    // review provides for that.
    focused = window.record("Update now")->focused;
  }
  ASSERT_TRUE(focused);
  window.frame({KeyEvent{keys::kEnter, true, false, {}}});
  window.frame({KeyEvent{keys::kEnter, false, false, {}}});
  EXPECT_EQ(window.state.host->sent<requests::Install>(), (std::vector<requests::Install>{{"daduded"}}));
  EXPECT_EQ(window.review(), nullptr);
}

TEST(Review, AChangeInTheUpdatableAppsDisablesUpdateNow) {
  Window window;
  make_updatable(window.app(), "daduded");
  make_updatable(window.app(), "raded");
  window.open_review({{"daduded", "raded"}, true});
  ASSERT_TRUE(window.record("Update now").has_value());
  EXPECT_TRUE(window.record("Update now")->enabled);

  // One of them starts its own job: the batch is no longer what was reviewed.
  window.app().find_row("raded")->job_phase = backend::progress::Verifying{};
  window.frame();
  ASSERT_TRUE(window.record("Update now").has_value());
  EXPECT_FALSE(window.record("Update now")->enabled);
  ASSERT_TRUE(window.click("Update now"));
  EXPECT_TRUE(window.state.host->transcript.empty());
  // The review stays open, so the user sees the disabled button instead of a window that vanished
  // without doing anything.
  EXPECT_NE(window.review(), nullptr);
}

TEST(Review, LongNotesScrollInsideTheListAndTheButtonsStayInView) {
  Window window;
  // 200 lines for each of two apps are far taller than the window, so without a scrolling list the
  // buttons would be pushed out of view.
  const std::string notes = [] {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "Line " + std::to_string(i) + " of the notes\n";
    return text;
  }();
  for (const std::string_view id : {"daduded", "raded"}) make_updatable(window.app(), id, notes);
  window.open_review({{"daduded", "raded"}, true});
  const auto heading = window.record("Review updates");
  const auto update_now = window.record("Update now");
  ASSERT_TRUE(heading && update_now);
  EXPECT_LE(update_now->rect.max.y, kReviewScreen.y);
  // The list between them is at most 55% of the window's height.
  EXPECT_LE(update_now->rect.min.y - heading->rect.max.y, kReviewScreen.y * 0.55f + 40);
}

TEST(Review, ManyLongNotesDrawWhatTheListShowsAndScrollToTheLastApp) {
  Window window;
  for (state::AppRow& row : window.app().apps) {
    std::string notes;
    // The blank line after each one makes it a paragraph of its own, so it gets its own record and
    // can be found by its full text.
    for (int i = 0; i < 60; ++i) notes += "Notes of " + row.id() + " line " + std::to_string(i) + "\n\n";
    make_updatable(window.app(), row.id(), notes);
  }
  // Asks for the ids the way the window does, so that front and back are the first and last
  // entries of the list.
  const std::vector<std::string> ids = state::updatable_app_ids(state::testing::current_view(), window.app());
  ASSERT_GE(ids.size(), 3u);
  window.open_review({ids, true});
  const std::string first_line = "Notes of " + ids.front() + " line 0";
  const std::string last_line = "Notes of " + ids.back() + " line 59";
  EXPECT_TRUE(window.record(first_line).has_value());
  EXPECT_FALSE(window.record(last_line).has_value());
  // Only the entries in view are drawn, not all of them.
  const auto drawn = std::ranges::count_if(window.context().accessibility(), [](const WidgetRecord& r) {
    return r.label.starts_with("Notes of ");
  });
  EXPECT_LE(drawn, 3 * 60);

  const auto heading = window.record("Review updates");
  const auto update_now = window.record("Update now");
  ASSERT_TRUE(heading && update_now);
  // A point halfway between the heading and the button, inside the list. The wheel scrolls what
  // lies under the pointer, so the pointer goes there first.
  const Vec2 inside{heading->rect.min.x + 40, (heading->rect.max.y + update_now->rect.min.y) / 2};
  window.frame({PointerMoved{inside}});
  // Having a record is not enough, as a line can be drawn while still partly below the list. It
  // counts only once it ends above the button.
  auto last_in_view = [&] {
    const auto last = window.record(last_line);
    return last && last->rect.max.y < window.record("Update now")->rect.min.y;
  };
  // Each step turns the wheel by 20 lines, and negative means down. The limit of 400 ends the loop
  // if the list stops moving before its end.
  for (int i = 0; i < 400 && !last_in_view(); ++i) {
    window.frame({MouseWheel{WheelUnit::Line, {0, -20}, WheelPhase::Moving, {}}});
  }
  // Lets the scrolling come to rest, so the positions compared below all belong to the same state.
  window.settle();
  const auto last = window.record(last_line);
  ASSERT_TRUE(last.has_value());
  EXPECT_GT(last->rect.min.y, heading->rect.max.y);
  EXPECT_LT(last->rect.max.y, window.record("Update now")->rect.min.y);
  // The start of the list is no longer drawn once the end is in view, the reverse of what was
  // checked before scrolling.
  EXPECT_FALSE(window.record(first_line).has_value());
  EXPECT_TRUE(window.record("Update now")->enabled);
}

// A wide window gets the fixed 620. At 600 the column leaves 64 points free, which gives 536. At
// 200 that would leave 136, but the result is 180, so small windows follow another limit.
TEST(Review, ColumnWidthFollowsTheWindow) {
  EXPECT_EQ(update_review_width(1120), 620);
  EXPECT_EQ(update_review_width(600), 536);
  EXPECT_EQ(update_review_width(200), 180);
}

TEST(Review, ArabicAlignsTheColumnRightAndMirrorsTheRows) {
  struct Sides {
    float heading;  // the heading's start edge
    float name;     // the app name's start edge
    bool update_now_first;
  };
  // Draws the same review in one language and returns its start edges, the left ones in English
  // and the right ones in Arabic, so one comparison serves both.
  auto measure = [](std::string_view language) {
    Window window(language);
    make_updatable(window.app(), "daduded");
    window.open_review({{"daduded"}, false});
    const bool rtl = language == "ar";
    const auto heading = window.record(text::tr("Review updates"));
    const auto name = window.last_record("Vakro Photo");
    const auto update_now = window.record(text::tr("Update now"));
    const auto cancel = window.record(text::tr("Cancel"));
    EXPECT_TRUE(heading && name && update_now && cancel);
    // ASSERT cannot be used in a lambda that returns a value. The failure is already recorded
    // above, and this return keeps the empty optionals from being read.
    if (!heading || !name || !update_now || !cancel) return Sides{};
    // First means nearest the start of the row: left of Cancel in English, right of it in Arabic.
    const bool first =
        rtl ? update_now->rect.min.x > cancel->rect.max.x : update_now->rect.max.x < cancel->rect.min.x;
    return rtl ? Sides{heading->rect.max.x, name->rect.max.x, first}
               : Sides{heading->rect.min.x, name->rect.min.x, first};
  };
  const Sides english = measure("en");
  const Sides arabic = measure("ar");
  // Heading and name must begin on the same line; an entry indented in only one of the languages
  // would show here.
  EXPECT_FLOAT_EQ(english.heading, english.name);
  EXPECT_FLOAT_EQ(arabic.heading, arabic.name);
  EXPECT_TRUE(english.update_now_first);
  EXPECT_TRUE(arabic.update_now_first);
  // The column is as wide in both; its start edges lie at opposite sides.
  const float column = update_review_width(kReviewScreen.x);
  // One start edge is the column's left side and the other its right, so their distance is the
  // full width of 620. A column placed elsewhere in Arabic would change it.
  EXPECT_NEAR(arabic.heading - english.heading, column, 1.0f);
}

}  // namespace
}  // namespace vakro::ui::dialogs
