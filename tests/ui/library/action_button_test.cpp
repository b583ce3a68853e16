// The action area drawn headless: each click and key sends exactly its
// request, an update opens the review for its app alone, a disabled reason
// takes neither pointer nor keys, and the parts have their widths and colours.
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "library_driver.h"
#include "support/named_rows.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/context/gui_frame_context.h"
#include "ui/library/primary_action.h"
#include "ui/state/update_review_record.h"
#include "ui/toolkit/colour.h"
#include "ui/toolkit/theme.h"

namespace vakro::ui::library {
namespace {

using namespace testing;
using rows::PrintTo;
using rows::row_name;
namespace progress = backend::progress;

// The fixture looks this id up without a null check, so the app has to be among those StateFixture
// starts with.
constexpr std::string_view kId = "daduded";
constexpr std::uint64_t kMiB = 1024 * 1024;

// The verdict is set by hand because the release's one file names no platform. False in its second
// field means the build isn't blocked, so the main button reads Install; the disabled-reason test
// passes true there and gets "Not available".
void offer(AppRow& row) {
  row.offer(release_of("2.0.0"), state::testing::kTestMachine);
  row.requirement_verdict = RequirementVerdict{{}, false};
}

// One app's action area in a row of its own, `width` wide.
class ActionArea {
 public:
  // Drawn on `record`'s road.
  explicit ActionArea(const std::function<void(AppRow&)>& setup, float width = 300,
                      const catalog::Brand& record = catalog::current_brand())
      : width_(width), record_(record) {
    // The row is changed in place inside state_.app before the first frame. installed_reported is
    // set ahead of setup, so a setup can still override it.
    AppRow* kept = state_.app.find_row(kId);
    kept->installed_reported = true;
    setup(*kept);
    // The closure keeps the address of this object, so an area must stay where it was built and
    // not be copied or moved. It reads state_ afresh in each frame, so a click carried out in one
    // frame shows in the next.
    draw_ = [this](Ui& ui) {
      const state::ViewContext world = gui_.world(record_);
      // Drawing works on a copy of the row, so carrying out the click below changes state_.app and
      // not the row this frame was drawn from.
      const AppRow row = state::clone_app_row(*state_.app.find_row(kId));
      const state::UpdateState update = state::update_target_of(world, row, state_.app.can_install);
      // The line is 200 wider than the area under test, so parts held at their floors aren't
      // squeezed by the row itself. Its left edge at x 20 is the origin the placement test counts
      // from.
      Ui line = ui.child(Rect::from_min_size({20, 20}, {width_ + 200, 60}), Direction::LeftToRight, "line");
      if (const state::LibraryClicked click =
              primary_action_button(line, world, state_.app, row, update, width_, true)) {
        // The click is carried out after drawing, within the same frame and against the same gui
        // memory. That is why tests can look for the review record in gui_ right after a click.
        GuiFrameContext memory(line.context());
        state::apply_library_click(world, state_.app, memory, *click);
      }
    };
    // Two frames are drawn here, so a finished area already has widgets to look up and click.
    // Setup has to come before them.
    run();
    run();
  }
  // The result is ImGui's draw data for this frame, so read it before drawing another.
  ImDrawData& run(std::vector<InputEvent> events = {}) { return gui_.run(draw_, std::move(events)); }
  // True doesn't mean that the button acted: the disabled-reason test gets true and still expects
  // nothing sent.
  bool click(std::string_view label) { return gui_.click(label, draw_); }
  void press(int code) { gui_.press(code, draw_); }
  // This holds what the host was sent since the area was built, in order. Tests compare the whole
  // list, so an extra request fails as surely as a missing one.
  const std::vector<backend::Request>& sent() const { return state_.host->transcript; }

  StateFixture state_;
  LibraryDriver gui_;

 private:
  float width_;
  // Held by reference, so a record passed to the constructor must outlive the area.
  const catalog::Brand& record_;
  std::function<void(Ui&)> draw_;
};

// The label has to match the drawn text exactly at the default width of 300, and sent lists the
// whole transcript expected after one click.
struct ClickRow {
  std::string_view name;
  void (*setup)(AppRow&);
  std::string_view label;
  std::vector<backend::Request> sent;
};

// The expected labels depend on the room. At 300 wide the resume button gets 300 - 2 * (34 + 8) =
// 216, which is enough for the percentage (from 150) but not for "Resume download" (from 220).
const ClickRow kClickRows[] = {
    {"InstallInstalls", offer, "Install", {requests::Install{std::string(kId)}}},
    {"OpenOpens",
     [](AppRow& row) {
       offer(row);
       // The installed version equals the offered one, so there is no update and the main button
       // opens the app.
       row.installed = installed_at("2.0.0");
     },
     "Open",
     {requests::Open{std::string(kId)}}},
    {"RetryChecksAndRefreshesTheProfile",
     [](AppRow& row) { row.offer(backend::ReleaseError{"E"}, state::testing::kTestMachine); },
     "Retry",
     {requests::CheckUpdates{true}, requests::RefreshProfile{}}},
    {"PausePausesTheDownload",
     [](AppRow& row) {
       row.job_phase = progress::Downloading{54 * kMiB, 120 * kMiB};
     },
     "Pause download",
     {requests::Pause{std::string(kId)}}},
    {"CancelDownloadCancels",
     [](AppRow& row) {
       // Reconnecting has the same two square buttons as Downloading, so this row also covers
       // cancelling while the connection is down.
       row.job_phase = progress::Reconnecting{54 * kMiB, 120 * kMiB};
     },
     "Cancel download",
     {requests::Cancel{std::string(kId)}}},
    {"CancelEndsTheWait",
     [](AppRow& row) { row.job_phase = progress::Waiting{}; },
     "Cancel",
     {requests::Cancel{std::string(kId)}}},
    {"ResumeInstalls",
     [](AppRow& row) {
       offer(row);
       // The last two values are the bytes already here and the total: 54 of 120 MiB is 45%.
       row.download_state = {1, 54 * kMiB, 120 * kMiB};
     },
     "Resume · 45%",
     {requests::Install{std::string(kId)}}},
    {"DiscardCancels",
     [](AppRow& row) {
       offer(row);
       // This is the same standing as the row above, but the other button is clicked. Discarding a
       // partial download sends the same Cancel request as stopping a running job.
       row.download_state = {1, 54 * kMiB, 120 * kMiB};
     },
     "Discard download",
     {requests::Cancel{std::string(kId)}}},
};

class ActionClicks : public ::testing::TestWithParam<ClickRow> {};

TEST_P(ActionClicks, SendExactlyTheirRequest) {
  const ClickRow& c = GetParam();
  ActionArea area(c.setup);
  // Stops here if the label isn't drawn, since an empty transcript would then say nothing about
  // the click.
  ASSERT_TRUE(area.click(c.label));
  EXPECT_EQ(area.sent(), c.sent);
}

// The row's name becomes part of the test's name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Buttons, ActionClicks, ::testing::ValuesIn(kClickRows), row_name<ClickRow>);

TEST(ActionButton, AKeptUpdateOpensTheReviewForItsAppAloneAndSendsNothing) {
  ActionArea area([](AppRow& row) {
    offer(row);
    row.installed = installed_at("1.0.0");
    // The kept download turns the label "Update to 2.0.0" into "Retry update to 2.0.0"; the click
    // still leads to the review.
    row.download_kept = true;
  });
  const Id review = Id::from(state::kUpdateReviewId);
  // An older review with two other apps and its flag set is stored first. Merging into it would
  // leave those ids or the flag behind, so the comparison below passes only if the record is
  // replaced as a whole.
  area.gui_.gui().memory<state::UpdateReviewRecord>(review) = {{"raded", "zidov"}, true};
  ASSERT_TRUE(area.click("Retry update to 2.0.0"));
  const state::UpdateReviewRecord* stored = area.gui_.gui().find_memory<state::UpdateReviewRecord>(review);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(*stored, (state::UpdateReviewRecord{{std::string(kId)}, false}));
  EXPECT_TRUE(area.sent().empty());
}

// The standing is an ordinary update, as in the test above but without the kept download. Under
// this record the click sends Install directly.
TEST(ActionButton, WithTheReleaseFeedAnUpdateInstallsAtOnce) {
  ActionArea area(
      [](AppRow& row) {
        offer(row);
        row.installed = installed_at("1.0.0");
      },
      300, release_feed_record());
  ASSERT_TRUE(area.click("Update to 2.0.0"));
  EXPECT_EQ(area.sent(), (std::vector<backend::Request>{requests::Install{std::string(kId)}}));
  // Looks without creating, so null proves that no review was opened on the way.
  EXPECT_EQ(area.gui_.gui().find_memory<state::UpdateReviewRecord>(Id::from(state::kUpdateReviewId)),
            nullptr);
}

TEST(ActionButton, ARestingPointerShowsWhatTheButtonWillDo) {
  struct Case {
    void (*setup)(AppRow&);
    std::string_view button;
    std::string_view hover;
  };
  const Case cases[] = {
      {[](AppRow& row) { row.offer(backend::ReleaseError{"E"}, state::testing::kTestMachine); }, "Retry",
       "Checks the download channel again."},
      {[](AppRow& row) {
         offer(row);
         row.download_kept = true;
       },
       "Retry install", "The download is still here. It's checked again, then installed."},
      {[](AppRow& row) {
         offer(row);
         row.download_state = {1, 54 * kMiB, 120 * kMiB};
       },
       "Resume · 45%", "54 MB of 120 MB downloaded"},
  };
  for (const Case& c : cases) {
    ActionArea area(c.setup);
    const std::optional<WidgetRecord> button = area.gui_.record(c.button, WidgetType::Button);
    ASSERT_TRUE(button.has_value()) << c.button;
    // The pointer is reported at the same point for sixty frames, which gives a hover text that
    // waits for a resting pointer time to appear. It is then found as a Label.
    for (int frame = 0; frame < 60; ++frame) area.run({PointerMoved{button->rect.center()}});
    EXPECT_TRUE(area.gui_.record(c.hover, WidgetType::Label).has_value()) << c.button;
    EXPECT_TRUE(area.sent().empty()) << c.button;
  }
}

TEST(ActionButton, ADisabledReasonTakesNeitherPointerNorKeys) {
  // Arabic is included because under the signed channel the reason is then drawn as right-to-left
  // text, which must be just as inert.
  for (const std::string_view code : {"en", "ar"}) {
    // The language has to be set before the area is built, because the constructor already draws
    // with it. The label below is translated under the same language, so the two match.
    text::set_language(*text::language_by_code(code));
    ActionArea area([](AppRow& row) {
      row.offer(release_of("2.0.0"), state::testing::kTestMachine);
      row.requirement_verdict = RequirementVerdict{{}, true};
    });
    const std::string label(text::tr("Not available"));
    const std::optional<WidgetRecord> reason = area.gui_.record(label, WidgetType::Button);
    ASSERT_TRUE(reason.has_value()) << code;
    EXPECT_FALSE(reason->enabled) << code;
    // The reason takes the main button's width: 300 less the 34 wide menu button and a gap of 8,
    // so 258.
    EXPECT_FLOAT_EQ(reason->rect.width(), 300 - 34 - 8) << code;
    ASSERT_TRUE(area.click(label));
    // Tab comes first, so that Enter and Space would reach the reason if it could take the focus.
    area.press(keys::kTab);
    area.press(keys::kEnter);
    area.press(keys::kSpace);
    EXPECT_TRUE(area.sent().empty()) << code;
  }
  // The language belongs to the whole process, so it is put back for the tests that follow.
  text::set_language(text::english());
}

TEST(ActionButton, TabReachesTheMainButtonAndEnterOrSpaceActs) {
  for (const int key : {keys::kEnter, keys::kSpace}) {
    // Each key gets an area of its own, so the transcript holds one Install and the focus starts
    // from nothing. A single Tab is enough because the main button comes first.
    ActionArea area(offer);
    area.press(keys::kTab);
    const std::optional<WidgetRecord> install = area.gui_.record("Install", WidgetType::Button);
    ASSERT_TRUE(install.has_value());
    EXPECT_TRUE(install->focused);
    area.press(key);
    EXPECT_EQ(area.sent(), (std::vector<backend::Request>{requests::Install{std::string(kId)}}));
  }
}

TEST(ActionButton, ANarrowAreaKeepsEachPartAtItsFloor) {
  struct Case {
    void (*setup)(AppRow&);
    std::string_view label;
    float width;
  };
  // At 100 wide the sums fall below each floor. The main button would get 100 - 42 = 58 and is
  // held at 120, the download bar 100 - 84 - 4 = 12 and is held at 100, the resume button 100 - 84
  // = 16 and is held at 90. Installing uses the main button's floor.
  const Case cases[] = {
      {offer, "Install", 120},
      {[](AppRow& row) {
         row.job_phase = progress::Downloading{54 * kMiB, 120 * kMiB};
       },
       "45% of 120 MB", 100},
      {[](AppRow& row) { row.job_phase = progress::Installing{}; }, "Installing…", 120},
      {[](AppRow& row) {
         offer(row);
         row.download_state = {1, 54 * kMiB, 120 * kMiB};
       },
       "Resume", 90},
  };
  for (const Case& c : cases) {
    ActionArea area(c.setup, 100);
    const std::optional<WidgetRecord> part = area.gui_.record(c.label);
    ASSERT_TRUE(part.has_value()) << c.label;
    EXPECT_FLOAT_EQ(part->rect.width(), c.width) << c.label;
    EXPECT_FLOAT_EQ(part->rect.height(), 34) << c.label;
  }
}

TEST(ActionButton, TheBarAndItsButtonsSitInOrderInTheRoomGiven) {
  // 388 is the room that leaves the bar exactly 300: 388 - 2 * (34 + 8) - 4.
  ActionArea area([](AppRow& row) { row.job_phase = progress::Downloading{54 * kMiB, 120 * kMiB}; }, 388);
  const std::optional<WidgetRecord> bar = area.gui_.record("Downloading 54 MB of 120 MB · 45%");
  const std::optional<WidgetRecord> pause = area.gui_.record("Pause download", WidgetType::Button);
  const std::optional<WidgetRecord> cancel = area.gui_.record("Cancel download", WidgetType::Button);
  ASSERT_TRUE(bar && pause && cancel);
  EXPECT_FLOAT_EQ(bar->rect.width(), 300);
  EXPECT_LT(bar->rect.max.x, pause->rect.min.x);
  EXPECT_LT(pause->rect.max.x, cancel->rect.min.x);
  // The row starts at x 20, so the area ends at 408. With gaps of 8 the parts end at 20 + 300 + 8
  // + 34 + 8 + 34 = 404.
  EXPECT_LE(cancel->rect.max.x, 20 + 388);
}

// Gathers the distinct vertex colours of the whole frame. It tells whether a colour was drawn at
// all, not where, so a test needs colours that nothing else in the frame uses.
std::set<ImU32> vertex_colours(const ImDrawData& data) {
  std::set<ImU32> colours;
  for (int i = 0; i < data.CmdListsCount; ++i) {
    for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer) colours.insert(v.col);
  }
  return colours;
}

TEST(ActionButton, TheBarIsTheAppsAccentOrTheThemesAmberWhileItWaitsOnSomething) {
  struct Case {
    settings::ThemeChoice theme;
    backend::InstallProgress stage;
    Colour fill;
    // The colour that a wrong choice between accent and amber would have drawn.
    Colour absent;
  };
  const Colour accent = Colour::opaque(35, 112, 180);
  const Colour light_amber = Colour::opaque(138, 88, 0);
  const Colour dark_amber = Colour::opaque(255, 193, 77);
  const Case cases[] = {
      {settings::ThemeChoice::Light, progress::Downloading{54 * kMiB, 120 * kMiB}, accent, light_amber},
      {settings::ThemeChoice::Light, progress::Reconnecting{54 * kMiB, 120 * kMiB}, light_amber, accent},
      {settings::ThemeChoice::Dark, progress::Reconnecting{54 * kMiB, 120 * kMiB}, dark_amber, accent},
      {settings::ThemeChoice::Dark, progress::AwaitingApproval{}, dark_amber, accent},
      {settings::ThemeChoice::Dark, progress::Verifying{}, accent, dark_amber},
  };
  for (const Case& c : cases) {
    ActionArea area([&c](AppRow& row) { row.job_phase = c.stage; });
    // The constructor's two frames used the theme in force before this call, so the colours are
    // taken from a new frame drawn after it.
    apply_theme(area.gui_.gui(), c.theme);
    const std::set<ImU32> colours = vertex_colours(area.run());
    // A failure names the stage by its position among the variant's alternatives.
    EXPECT_TRUE(colours.contains(colour_to_imgui(c.fill))) << c.stage.index();
    EXPECT_FALSE(colours.contains(colour_to_imgui(c.absent))) << c.stage.index();
  }
}

}  // namespace
}  // namespace vakro::ui::library
