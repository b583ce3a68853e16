// What the toolbar and the update review say and do, from the window state:
// the update count, the summary's message and action, which reviews may
// still be confirmed and what confirming sends.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/state_fakes.h"
#include "text/format.h"
#include "text/language.h"
#include "ui/state/status_texts.h"
#include "ui/state/toolbar_view.h"
#include "ui/state/update_review_view.h"

namespace vakro::ui::state {
namespace {

using testing::installed_at;
using testing::release_of;
using testing::StateFixture;
namespace requests = backend::requests;

// The expected texts format this same value with text::format_local_time, so the comparison holds
// in whatever time zone the test runs.
constexpr std::int64_t kLastCheck = 1'700'000'000;

// Gives a row what these tests need to count it as updatable: an installed 1.0.0, a 2.0.0 on offer
// and a verdict that doesn't block. The id must belong to a row of the fixture, since the result
// of find_row is dereferenced straight away.
void make_updatable(LauncherApp& app, std::string_view id, std::string_view notes = "") {
  AppRow& row = *app.find_row(id);
  row.installed_reported = true;
  row.installed = installed_at("1.0.0");
  row.offer(release_of("2.0.0", 1, notes), state::testing::kTestMachine);
  // Written after the offer, so the row ends with this verdict whatever offer did to it. The
  // second field is the blocking flag.
  row.requirement_verdict = RequirementVerdict{{}, false};
}

// Offers an error where a release would stand. With blocked false the row keeps the verdict it
// had, so a case decides by this flag whether the error belongs to a blocked row.
void fail_check(LauncherApp& app, std::string_view id, std::string_view text, bool blocked) {
  AppRow& row = *app.find_row(id);
  row.offer(backend::ReleaseError{std::string(text)}, state::testing::kTestMachine);
  if (blocked) row.requirement_verdict = RequirementVerdict{{}, true};
}

// Sets both the release and the ability to install it, since a release alone isn't counted. The
// default name repeats the launcher's own name, which the review entry strips.
void offer_launcher(LauncherApp& app, std::string_view name = "Vakro Launcher 0.5.0") {
  app.launcher_update = release_of("0.5.0", 1, "", name);
  app.can_self_update = true;
}

// One window state and what the toolbar makes of it. arrange is a plain function pointer, so its
// lambdas can't capture anything; an empty summary means that no summary is expected.
struct ToolbarCase {
  const char* name;
  void (*arrange)(LauncherApp&);
  std::size_t count;
  std::optional<SummaryView> summary;
};

const std::string kUpToDate = "Everything is up to date · checked " + text::format_local_time(kLastCheck);

class ToolbarViewTest : public ::testing::TestWithParam<ToolbarCase> {};

TEST_P(ToolbarViewTest, CountAndSummary) {
  const ToolbarCase& c = GetParam();
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  // Start from a finished check with a known time. arrange runs afterwards, so a case can take
  // either of them back.
  app.checked_once = true;
  app.settings.last_check = kLastCheck;
  c.arrange(app);
  const ToolbarView view = toolbar_view(current_view(), app);
  EXPECT_EQ(view.update_count, c.count);
  // The label carries the count even at zero: it reads "Update all (0)" while the button is
  // disabled.
  EXPECT_EQ(view.update_all_label, "Update all (" + std::to_string(c.count) + ")");
  EXPECT_EQ(view.update_all_enabled, c.count > 0);
  EXPECT_EQ(view.checking, app.check_running);
  EXPECT_EQ(view.summary, c.summary);
}

// Together the cases fix which summary wins: none before a finished check or during one, then an
// error from a row that isn't blocked, then the update count, and last the up-to-date line. The
// case names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    States, ToolbarViewTest,
    ::testing::Values(
        ToolbarCase{"NothingToUpdate", [](LauncherApp&) {}, 0,
                    SummaryView{kUpToDate, SummaryAction::None, ""}},
        ToolbarCase{"NoCheckTimeYet", [](LauncherApp& app) { app.settings.last_check.reset(); }, 0,
                    SummaryView{"Everything is up to date · checked ", SummaryAction::None, ""}},
        ToolbarCase{"NoSummaryBeforeAFinishedCheck", [](LauncherApp& app) { app.checked_once = false; }, 0,
                    std::nullopt},
        ToolbarCase{"NoSummaryWhileChecking",
                    [](LauncherApp& app) {
                      // An update is already known, so the count stays 1 while the summary alone
                      // goes away.
                      make_updatable(app, "daduded");
                      app.check_running = true;
                    },
                    1, std::nullopt},
        ToolbarCase{"OneAppAndTheLauncher",
                    [](LauncherApp& app) {
                      // One app and the launcher add up to the 2 in the count, the button label
                      // and the message.
                      make_updatable(app, "daduded");
                      offer_launcher(app);
                    },
                    2, SummaryView{"2 updates available", SummaryAction::UpdateAll, "Update all"}},
        ToolbarCase{"OnlyTheLauncher", [](LauncherApp& app) { offer_launcher(app); }, 1,
                    SummaryView{"1 update available", SummaryAction::UpdateAll, "Update all"}},
        ToolbarCase{"LauncherThatCannotUpdateItself",
                    [](LauncherApp& app) {
                      offer_launcher(app);
                      // Has to follow offer_launcher, which sets the flag to true.
                      app.can_self_update = false;
                    },
                    0, SummaryView{kUpToDate, SummaryAction::None, ""}},
        ToolbarCase{"LauncherAlreadyUpdating",
                    [](LauncherApp& app) {
                      offer_launcher(app);
                      // A running operation takes the launcher out of the count, so 1 becomes 0
                      // and the up-to-date line returns although its release is still on offer.
                      app.launcher_operation = backend::progress::Verifying{};
                    },
                    0, SummaryView{kUpToDate, SummaryAction::None, ""}},
        ToolbarCase{"AFailedCheckComesFirst",
                    [](LauncherApp& app) {
                      // The count stays 1 and only the summary gives way to the error. The error
                      // text holds two languages around a slash, and the English half is expected.
                      make_updatable(app, "daduded");
                      fail_check(app, "raded", "Server unreachable / تعذّر الوصول", false);
                    },
                    1, SummaryView{"Server unreachable", SummaryAction::Retry, "Retry"}},
        ToolbarCase{"ABlockedRowsErrorIsSkipped",
                    [](LauncherApp& app) {
                      // The two errors have different texts, so the message tells which row it was
                      // taken from.
                      fail_check(app, "daduded", "Blocked build / محظور", true);
                      fail_check(app, "raded", "Second failure / فشل ثان", false);
                    },
                    0, SummaryView{"Second failure", SummaryAction::Retry, "Retry"}},
        ToolbarCase{"OnlyBlockedErrors",
                    [](LauncherApp& app) {
                      // With no other error left, the blocked one doesn't count as a failure and
                      // the summary falls through to the one update.
                      make_updatable(app, "raded");
                      fail_check(app, "daduded", "Blocked build / محظور", true);
                    },
                    1, SummaryView{"1 update available", SummaryAction::UpdateAll, "Update all"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolbarView, TheErrorIsShownInTheInterfaceLanguage) {
  StateFixture fixture;
  fixture.app.checked_once = true;
  fail_check(fixture.app, "raded", "Server unreachable / تعذّر الوصول", false);
  // Switched after the error was stored, so the row must keep both halves and the choice between
  // them is made when the view is built.
  text::set_language(*text::language_by_code("ar"));
  const std::optional<SummaryView> summary = toolbar_view(current_view(), fixture.app).summary;
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->message, "تعذّر الوصول");
  EXPECT_EQ(summary->action, SummaryAction::Retry);
}

TEST(ToolbarView, UpdateAllReviewsEveryUpdatableAppInRowOrder) {
  StateFixture fixture;
  make_updatable(fixture.app, "raded");
  make_updatable(fixture.app, "daduded");
  EXPECT_EQ(update_all_review(current_view(), fixture.app),
            (UpdateReviewRecord{updatable_app_ids(current_view(), fixture.app), true}));
  // Guards the comparison above, which two empty lists would also pass.
  EXPECT_EQ(update_all_review(current_view(), fixture.app).app_ids.size(), 2u);
}

TEST(ToolbarView, StartingACheckMarksItRunningAndSendsTheManualCheckAndAProfileRefresh) {
  StateFixture fixture;
  start_check(fixture.app);
  EXPECT_TRUE(fixture.app.check_running);
  // An ASSERT, because the next lines index both entries and would read past the end of a shorter
  // transcript. The order of the two requests is part of what is checked.
  ASSERT_EQ(fixture.host->transcript.size(), 2u);
  EXPECT_EQ(fixture.host->transcript[0], backend::Request{requests::CheckUpdates{true}});
  EXPECT_TRUE(std::holds_alternative<requests::RefreshProfile>(fixture.host->transcript[1]));
}

// A toolbar click does its one thing once the frame carries it out.
TEST(ToolbarView, EachClickDoesItsOwnThing) {
  {
    // Each click gets a fresh fixture, so an effect of one can't be mistaken for an effect of the
    // next.
    StateFixture fixture;
    apply_toolbar_click(current_view(), fixture.app, fixture.context, ToolbarClick::Check);
    EXPECT_TRUE(fixture.app.check_running);
    EXPECT_EQ(update_review_record(fixture.context), nullptr);
    EXPECT_FALSE(fixture.app.open_dialog);
  }
  {
    StateFixture fixture;
    make_updatable(fixture.app, "raded");
    apply_toolbar_click(current_view(), fixture.app, fixture.context, ToolbarClick::UpdateAll);
    // Stops the test before the record is dereferenced: the pointer is null while no review has
    // been opened, as the first block shows.
    ASSERT_NE(update_review_record(fixture.context), nullptr);
    EXPECT_EQ(*update_review_record(fixture.context), update_all_review(current_view(), fixture.app));
    EXPECT_FALSE(fixture.app.check_running);
    // Opening the review sends nothing to the host; the request comes with confirming.
    EXPECT_TRUE(fixture.host->transcript.empty());
  }
  {
    StateFixture fixture;
    apply_toolbar_click(current_view(), fixture.app, fixture.context, ToolbarClick::Settings);
    ASSERT_TRUE(fixture.app.open_dialog);
    EXPECT_TRUE(std::holds_alternative<dialogs::Settings>(*fixture.app.open_dialog));
    EXPECT_TRUE(fixture.host->transcript.empty());
  }
}

// The review holds the app ids it was opened with and a flag that is true for "Update all" and
// false for a single card. updatable and launcher_ready describe the present state it is judged
// against.
struct ValidityCase {
  const char* name;
  UpdateReviewRecord review;
  std::vector<std::string> updatable;
  bool launcher_ready;
  bool valid;
};

class ReviewValidity : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(ReviewValidity, FollowsTheUpdatableApps) {
  const ValidityCase& c = GetParam();
  EXPECT_EQ(review_valid(c.review, c.updatable, c.launcher_ready), c.valid);
}

// A card review stays valid while its app is somewhere in the updatable list, so "a" passes
// against b, a. An "Update all" review needs the same ids in the same order: a, b fails against b,
// a and against a alone. When both lists are empty, the launcher being ready decides.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReviewValidity,
    ::testing::Values(ValidityCase{"CardAppStillUpdatable", {{"a"}, false}, {"b", "a"}, false, true},
                      ValidityCase{"CardAppNoLongerUpdatable", {{"c"}, false}, {"a"}, true, false},
                      ValidityCase{"CardWithoutApps", {{}, false}, {}, true, false},
                      ValidityCase{"OnlyTheLauncher", {{}, true}, {}, true, true},
                      ValidityCase{"LauncherNoLongerReady", {{}, true}, {}, false, false},
                      ValidityCase{"AppsAppearedBesideTheLauncher", {{}, true}, {"a"}, true, false},
                      ValidityCase{"SameAppsSameOrder", {{"a", "b"}, true}, {"a", "b"}, false, true},
                      ValidityCase{"OrderChanged", {{"a", "b"}, true}, {"b", "a"}, false, false},
                      ValidityCase{"AnAppJoined", {{"a"}, true}, {"a", "b"}, false, false},
                      ValidityCase{"AnAppLeft", {{"a", "b"}, true}, {"a"}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReviewView, LauncherEntryNameLosesALeadingLauncherName) {
  struct Case {
    std::string_view release_name;
    std::string_view shown;
  };
  // The name is cut only from the very start, then blanks at both ends are trimmed. " Vakro
  // Launcher 0.5.0" begins with a blank, so nothing is cut and it loses just that blank; a bare
  // "Vakro Launcher" leaves an empty label.
  for (const Case& c : {Case{"Vakro Launcher 0.5.0", "0.5.0"},
                        Case{"Vakro Launcher  0.5.0 beta \t", "0.5.0 beta"}, Case{"0.5.0", "0.5.0"},
                        Case{"Vakro Launcher", ""}, Case{" Vakro Launcher 0.5.0", "Vakro Launcher 0.5.0"},
                        Case{"Launcher Vakro Launcher", "Launcher Vakro Launcher"}}) {
    EXPECT_EQ(launcher_offer_label(c.release_name, "Vakro Launcher"), c.shown) << c.release_name;
  }
}

TEST(ReviewView, UpdateAllListsTheAppsThenTheReadyLauncher) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  // These notes map language codes to texts, and the entry shows the one for the interface
  // language. The launcher's notes below are plain text and pass through unchanged.
  make_updatable(app, "daduded", R"({"en":"Faster export","ar":"تصدير أسرع"})");
  offer_launcher(app);
  app.launcher_update->notes = "Launcher notes";
  // The unknown id has no row, so it adds no entry: two ids and the launcher give two entries, not
  // three.
  const UpdateReviewView view = update_review_view(current_view(), {{"daduded", "no-such-app"}, true}, app);
  ASSERT_EQ(view.entries.size(), 2u);
  EXPECT_EQ(view.entries[0],
            (ReviewEntry{"Vakro Photo", app_status_line(current_view(), *app.find_row("daduded")),
                         "Faster export", false}));
  EXPECT_EQ(view.entries[1], (ReviewEntry{"Vakro Launcher", "0.5.0", "Launcher notes", false}));
  EXPECT_FALSE(view.valid);  // an id without a row is not updatable
  // The request is filled in although the review is invalid, so confirm must be read together with
  // valid.
  EXPECT_EQ(view.confirm, backend::Request{requests::UpdateAll{}});

  EXPECT_TRUE(update_review_view(current_view(), {{"daduded"}, true}, app).valid);
  // The review is built again from the same row, so the notes follow a language change without a
  // new release being offered.
  text::set_language(*text::language_by_code("ar"));
  EXPECT_EQ(update_review_view(current_view(), {{"daduded"}, true}, app).entries[0].notes, "تصدير أسرع");
}

TEST(ReviewView, ACardReviewListsItsAppOnlyAndInstallsIt) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  make_updatable(app, "daduded");
  // The launcher is ready too, which shows that a card review leaves it out.
  offer_launcher(app);
  const UpdateReviewView view = update_review_view(current_view(), {{"daduded"}, false}, app);
  ASSERT_EQ(view.entries.size(), 1u);
  EXPECT_EQ(view.entries[0].name, "Vakro Photo");
  EXPECT_TRUE(view.valid);
  EXPECT_EQ(view.confirm, backend::Request{requests::Install{"daduded"}});
  // A card review without an app has nothing to install, so there is no request at all.
  EXPECT_EQ(update_review_view(current_view(), {{}, false}, app).confirm, std::nullopt);
}

TEST(ReviewView, ABlockedBuildIsMarkedAndCannotBeConfirmed) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  make_updatable(app, "daduded");
  // Must come after make_updatable, which writes a verdict that doesn't block. The entry is still
  // listed and marked, but the app no longer counts as updatable, so the review isn't valid.
  app.find_row("daduded")->requirement_verdict = RequirementVerdict{{}, true};
  const UpdateReviewView view = update_review_view(current_view(), {{"daduded"}, false}, app);
  ASSERT_EQ(view.entries.size(), 1u);
  EXPECT_TRUE(view.entries[0].blocked);
  EXPECT_FALSE(view.valid);
}

}  // namespace
}  // namespace vakro::ui::state
