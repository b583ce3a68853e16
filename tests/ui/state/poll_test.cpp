// The poll, the window's own requests and the user's check, on the
// signed-channel road of the built-in record.
#include "ui/state/poll.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "settings/repository_list.h"
#include "support/named_rows.h"
#include "support/state_fakes.h"
#include "text/language.h"

namespace vakro::ui::state {
namespace {

using rows::PrintTo;
using rows::row_name;
using namespace testing;
using settings::AutoCheck;

// Counts automatic and user checks alike, because the flag inside the request is not looked at.
// The start-up check is included, so after a first poll the baseline is 1, not 0.
std::size_t checks_sent(const FakeHost& host) {
  return host.sent<requests::CheckUpdates>().size();
}

TEST(FirstPoll, SendsTheListPreferencesSwitchAndStartUpCheckInOrder) {
  StateFixture fixture;
  log::Capture capture;
  fixture.poll();

  settings::Settings defaults = settings::default_settings();
  std::vector<model::RepositoryConfig> repositories = defaults.vakro.repositories;
  settings::ensure_core_repository(repositories);
  // Comparing the whole transcript checks the order and rules out extra requests. The check comes
  // last, when the backend already has the repositories and preferences. The last flag of
  // SetInstallPreferences is the prerelease setting, and false in CheckUpdates marks a check the
  // user did not ask for.
  EXPECT_EQ(fixture.host->transcript,
            (std::vector<Request>{requests::SetRepositories{repositories},
                                  requests::SetInstallPreferences{defaults.preferred_kinds, false, false},
                                  requests::SetAutoUpdateSwitch{true}, requests::CheckUpdates{false}}));
  EXPECT_EQ(fixture.app.started_at, fixture.host->now);
  EXPECT_TRUE(
      capture.contains(log::Level::Info, kLogTarget, "startup update check sent (schedule EveryHours)"));
  EXPECT_EQ(fixture.context.repaints, (std::vector<double>{60.0}));

  // Nothing changed: nothing more is sent.
  fixture.host->now += 299;
  // At 299 s both timers are still waiting: the profile refresh is due at 300 s and the next check
  // only after hours.
  fixture.poll();
  EXPECT_EQ(fixture.host->transcript.size(), 4u);

  // The profile follows 300 s after the first poll.
  fixture.host->now += 1;
  fixture.poll();
  EXPECT_EQ(fixture.host->transcript.back(), Request(requests::RefreshProfile{}));
}

// The poll compares the settings with what it last sent, so two polls after one edit must add one
// request of each kind, not two.
TEST(Poll, ChangedSettingsAreSentAgainOnlyWhenTheyDiffer) {
  StateFixture fixture;
  fixture.poll();
  fixture.app.settings.prereleases = true;
  fixture.app.settings.preferred_kinds = {model::PackageKind::PortableZip, model::PackageKind::Msi};
  model::RepositoryConfig extra;
  extra.id = "extra";
  extra.url = "https://r.example/repository.json";
  extra.public_key = "QUJD";
  fixture.app.settings.vakro.repositories.push_back(extra);
  fixture.poll();
  fixture.poll();

  const auto preferences = fixture.host->sent<requests::SetInstallPreferences>();
  ASSERT_EQ(preferences.size(), 2u);
  EXPECT_EQ(preferences[1], (requests::SetInstallPreferences{
                                {model::PackageKind::PortableZip, model::PackageKind::Msi}, false, true}));
  const auto lists = fixture.host->sent<requests::SetRepositories>();
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[1].repositories.size(), 2u);

  // A refreshed status alone is no change for the backend.
  fixture.app.settings.vakro.repositories[1].status = model::RepositoryStatus::Ok;
  // Index 1 is the added repository. If its status took part in the comparison, a status change
  // would send the whole list again.
  fixture.poll();
  EXPECT_EQ(fixture.host->sent<requests::SetRepositories>().size(), 2u);
}

// A schedule and the expected distance between its checks. The hours count only for EveryHours;
// the other rows carry 6 to show that it is ignored.
struct IntervalCase {
  std::string_view name;
  AutoCheck schedule;
  std::uint16_t hours;
  std::optional<std::int64_t> seconds;
};

class CheckInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(CheckInterval, BySchedule) {
  const IntervalCase& c = GetParam();
  settings::VaSettings vakro;
  vakro.automatic_checks = c.schedule;
  vakro.check_hours = c.hours;
  EXPECT_EQ(automatic_check_interval(vakro), c.seconds);
}

// Hours are held between 1 and 168: 0 becomes 1 x 3600 = 3600, 6 gives 21600, and 500 is cut to
// 168 x 3600 = 604800. An empty result means no repeated check.
INSTANTIATE_TEST_SUITE_P(Table, CheckInterval,
                         ::testing::Values(IntervalCase{"ZeroHours", AutoCheck::EveryHours, 0, 3600},
                                           IntervalCase{"SixHours", AutoCheck::EveryHours, 6, 21600},
                                           IntervalCase{"OneWeek", AutoCheck::EveryHours, 168, 604800},
                                           IntervalCase{"TooManyHours", AutoCheck::EveryHours, 500, 604800},
                                           IntervalCase{"Daily", AutoCheck::Daily, 6, 86400},
                                           IntervalCase{"Weekly", AutoCheck::Weekly, 6, 604800},
                                           IntervalCase{"Never", AutoCheck::Never, 6, std::nullopt},
                                           IntervalCase{"OnStart", AutoCheck::OnStart, 6, std::nullopt},
                                           IntervalCase{"Off", AutoCheck::Off, 6, std::nullopt}),
                         row_name<IntervalCase>);

struct MigrationCase {
  std::string_view name;
  AutoCheck stored;
  AutoCheck saved;
  std::uint16_t hours;
  bool check_on_start;
  std::string_view log;  // empty: no migration
};

class ScheduleMigration : public ::testing::TestWithParam<MigrationCase> {};

TEST_P(ScheduleMigration, AtTheFirstPoll) {
  const MigrationCase& c = GetParam();
  settings::Settings stored = settings::default_settings();
  stored.vakro.automatic_checks = c.stored;
  // Twelve differs from both 24 and 168, and check_on_start begins as false, so a changed value
  // can only come from the migration.
  stored.vakro.check_hours = 12;
  stored.vakro.check_on_start = false;
  StateFixture fixture(stored);
  log::Capture capture;
  fixture.poll();

  const settings::VaSettings& vakro = fixture.app.settings.vakro;
  EXPECT_EQ(vakro.automatic_checks, c.saved);
  EXPECT_EQ(vakro.check_hours, c.hours);
  EXPECT_EQ(vakro.check_on_start, c.check_on_start);
  if (c.log.empty()) {
    EXPECT_FALSE(capture.contains(log::Level::Info, kLogTarget, "settings: update checks"));
  } else {
    EXPECT_TRUE(capture.contains(log::Level::Info, kLogTarget, c.log));
  }
  // The start-up check goes out whatever the schedule.
  EXPECT_EQ(checks_sent(*fixture.host), 1u);
}

// Weekly turns into 7 x 24 = 168 hours and Daily into 24, and both switch check_on_start on. Off
// only becomes Never: the hours stay 12 and check_on_start stays false. Never and EveryHours pass
// through untouched and log nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ScheduleMigration,
    ::testing::Values(MigrationCase{"Weekly", AutoCheck::Weekly, AutoCheck::EveryHours, 168, true,
                                    "settings: update checks Weekly became EveryHours"},
                      MigrationCase{"Daily", AutoCheck::Daily, AutoCheck::EveryHours, 24, true,
                                    "settings: update checks Daily became EveryHours"},
                      MigrationCase{"Off", AutoCheck::Off, AutoCheck::Never, 12, false,
                                    "settings: update checks Off became Never"},
                      MigrationCase{"Never", AutoCheck::Never, AutoCheck::Never, 12, false, ""},
                      MigrationCase{"EveryHours", AutoCheck::EveryHours, AutoCheck::EveryHours, 12, false,
                                    ""}),
    row_name<MigrationCase>);

TEST(AutomaticCheck, NeverLeavesTheStartUpCheckAlone) {
  settings::Settings never = settings::default_settings();
  never.vakro.automatic_checks = AutoCheck::Never;
  StateFixture fixture(never);
  fixture.poll();
  fixture.host->now += 30 * 86400;
  fixture.poll();
  EXPECT_EQ(checks_sent(*fixture.host), 1u);
}

// The six-hour wait starts at the finish time carried by CheckFinished, not at the start of the
// program or at the last request.
TEST(AutomaticCheck, CountsFromTheLastCheckAfterTheStartAndWaitsWhileOneRuns) {
  StateFixture fixture;  // every 6 hours
  fixture.poll();
  const std::int64_t started = fixture.host->now;
  fixture.host->now = started + 1000;
  fixture.poll({events::CheckStarted{}, events::CheckFinished{std::nullopt, started + 1000, 0}});

  // The clock is now at started + 22599. Counted from the start, the check would have been due at
  // started + 21600 and already sent; counted from the finish, it is due at started + 22600, one
  // second from now.
  fixture.host->now = started + 1000 + 21599;
  fixture.poll();
  EXPECT_EQ(checks_sent(*fixture.host), 1u);
  fixture.host->now += 1;
  fixture.poll();
  EXPECT_EQ(checks_sent(*fixture.host), 2u);
  EXPECT_EQ(fixture.host->sent<requests::CheckUpdates>().back(), requests::CheckUpdates{false});

  // However late it is, nothing goes out while a check runs.
  fixture.apply(events::CheckStarted{});
  fixture.host->now += 7 * 86400;
  fixture.poll();
  EXPECT_EQ(checks_sent(*fixture.host), 2u);
}

// A refresh comes 300 s after the last one, or earlier when the focus returns past the
// thirty-second limit, tried here with 20 s and 40 s. The first poll starts the clock without
// sending a refresh.
TEST(ProfileRefresh, FocusComingBackRefreshesAfterThirtySeconds) {
  StateFixture fixture;
  fixture.poll();
  const std::int64_t start = fixture.host->now;
  const auto refreshes = [&fixture] { return fixture.host->sent<requests::RefreshProfile>().size(); };

  fixture.context.focused = false;
  fixture.host->now = start + 10;
  fixture.poll();
  fixture.context.focused = true;
  fixture.host->now = start + 20;
  fixture.poll();
  EXPECT_EQ(refreshes(), 0u);  // back after 20 s: too early
  fixture.host->now = start + 299;
  fixture.poll();
  // The focus has been back far longer than thirty seconds by now, yet nothing is sent: a return
  // that came too early is not made up later.
  EXPECT_EQ(refreshes(), 0u);
  fixture.host->now = start + 300;
  fixture.poll();
  EXPECT_EQ(refreshes(), 1u);

  fixture.context.focused = false;
  fixture.host->now = start + 310;
  fixture.poll();
  fixture.context.focused = std::nullopt;  // no answer counts as focused
  fixture.host->now = start + 340;
  // The last refresh was at start + 300, so this is 40 s later. The regular one would wait until
  // start + 600, so only the change from unfocused to focused can cause it.
  fixture.poll();
  EXPECT_EQ(refreshes(), 2u);
}

// Three installed apps at 1.0.0 whose 2.0.0 fits this machine.
std::vector<BackendEvent> three_updates(std::string_view latest = "2.0.0") {
  std::vector<BackendEvent> batch;
  for (const std::string_view id : {"daduded", "raded", "zuzadov"}) {
    batch.emplace_back(installed_event(std::string(id), "1.0.0"));
    batch.emplace_back(verdict_event(std::string(id), false));
    batch.emplace_back(status_event(std::string(id), release_of(latest)));
  }
  return batch;
}

// The poll takes in the whole batch before it looks for candidates, which is why three apps give
// one notice and not three.
TEST(UpdateNotices, SeveralCandidatesMakeOneNoticeInRowOrder) {
  StateFixture fixture;
  fixture.poll(three_updates());
  EXPECT_EQ(fixture.shell.notifications,
            (std::vector<std::pair<std::string, std::string>>{
                {"3 updates are available", "Vakro Photo 2.0.0, Vakro PDF 2.0.0, Vakro Light 2.0.0"}}));
  // Recording the label for each app is what keeps a later poll with the same offers quiet.
  EXPECT_EQ(
      fixture.app.settings.notified,
      (std::map<std::string, std::string>{{"daduded", "2.0.0"}, {"raded", "2.0.0"}, {"zuzadov", "2.0.0"}}));

  // Announced labels raise nothing; a newer one does.
  fixture.poll(three_updates());
  EXPECT_EQ(fixture.shell.notifications.size(), 1u);
  fixture.poll({status_event("raded", release_of("2.1.0"))});
  ASSERT_EQ(fixture.shell.notifications.size(), 2u);
  EXPECT_EQ(fixture.shell.notifications[1],
            (std::pair<std::string, std::string>{"Vakro PDF 2.1.0 is available",
                                                 "Open Vakro Launcher to update."}));
}

// The window's language: a Chinese or Japanese one without its script's
// font shows in English, and so do the notices the poll posts.
TEST(Poll, MakesTheLanguageTheWindowShowsCurrentAndTheNoticesSpeakIt) {
  struct Case {
    const char* setting;
    bool script_font;
    const char* shown;
  };
  for (const Case& c : {Case{"de", false, "de"}, Case{"ja", true, "ja"}, Case{"ja", false, "en"},
                        Case{"zh-CN", false, "en"}}) {
    SCOPED_TRACE(std::string(c.setting) + (c.script_font ? " with its font" : " without a font"));
    settings::Settings chosen = settings::default_settings();
    chosen.language = c.setting;
    StateFixture fixture(chosen);
    fixture.context.cjk_font_found = c.script_font;
    fixture.poll(three_updates());
    EXPECT_EQ(text::current_language().code, c.shown);
    ASSERT_EQ(fixture.shell.notifications.size(), 1u);
    const bool english = std::string_view(c.shown) == "en";
    // Comparing two booleans checks both directions: the English title has to appear for en and
    // must not appear for de or ja, without the test holding the translations.
    EXPECT_EQ(fixture.shell.notifications[0].first == "3 updates are available", english);
  }
}

TEST(UpdateNotices, NoticesOffStillRecordTheLabelsAndHiddenAppsAreLeftOut) {
  settings::Settings quiet = settings::default_settings();
  quiet.notify = false;
  quiet.hidden = {"raded"};
  StateFixture fixture(quiet);
  fixture.poll(three_updates());
  EXPECT_TRUE(fixture.shell.notifications.empty());
  // With notices off the labels are still recorded, so switching them on later does not announce
  // these versions. The hidden raded gets no entry, so it is not marked as announced.
  EXPECT_EQ(fixture.app.settings.notified,
            (std::map<std::string, std::string>{{"daduded", "2.0.0"}, {"zuzadov", "2.0.0"}}));
}

TEST(SendRequest, InstallOfABlockedBuildNeverReachesTheBackend) {
  StateFixture fixture;
  log::Capture capture;
  fixture.poll({installed_event("daduded", std::nullopt), verdict_event("daduded", true),
                status_event("daduded", release_of("2.0.0", 1)), installed_event("raded", "1.0.0"),
                verdict_event("raded", false),
                status_event("raded", release_of("2.0.0", 1, "", "Vakro PDF 2"))});
  fixture.host->transcript.clear();

  // The channel offers a build but the verdict blocks it, so Install is dropped while Open for the
  // same app passes. An id without a row is passed on too: the window refuses only what it knows
  // to be blocked.
  send_request(current_view(), fixture.app, requests::Install{"daduded"});
  send_request(current_view(), fixture.app, requests::Open{"daduded"});
  send_request(current_view(), fixture.app, requests::Install{"raded"});
  send_request(current_view(), fixture.app, requests::Install{"nope"});
  EXPECT_EQ(fixture.host->transcript,
            (std::vector<Request>{requests::Open{"daduded"}, requests::Install{"raded"},
                                  requests::Install{"nope"}}));
  // The logged channel is the release label with the app name removed: "Vakro PDF 2" gives 2, not
  // 2.0.0.
  EXPECT_TRUE(
      capture.contains(log::Level::Info, kLogTarget, "ui: install raded asked (installed 1.0.0, channel 2)"));
  EXPECT_TRUE(capture.contains(log::Level::Info, kLogTarget,
                               "ui: install nope asked (installed none, channel none)"));
}

// auto_update_queued remembers the label already asked for, so repeated calls do not send the same
// job again. A check by the user forgets it.
TEST(CheckNow, LetsAQueuedVersionBeQueuedAgain) {
  settings::Settings automatic = settings::default_settings();
  automatic.auto_update = true;
  StateFixture fixture(automatic, {"Show in Explorer", true, true});
  log::Capture capture;
  fixture.poll({events::LauncherUpdateState{release_of("0.5.0", 1, "", "Vakro Launcher 0.5")}});
  EXPECT_EQ(fixture.host->sent<requests::SelfUpdate>().size(), 1u);
  EXPECT_EQ(fixture.app.auto_update_queued.at("vezuzorari"), "0.5");
  EXPECT_TRUE(
      capture.contains(log::Level::Info, kLogTarget, "auto-update: queuing launcher self-update to 0.5"));

  queue_auto_updates(current_view(), fixture.app);
  EXPECT_EQ(fixture.host->sent<requests::SelfUpdate>().size(), 1u);

  fixture.host->transcript.clear();
  // Without this step the clock would still show the time of the first poll, and
  // last_profile_refresh below would match even if check_now left it alone.
  fixture.host->now += 5;
  check_now(fixture.app);
  EXPECT_EQ(fixture.host->transcript,
            (std::vector<Request>{requests::CheckUpdates{true}, requests::RefreshProfile{}}));
  EXPECT_EQ(fixture.app.last_profile_refresh, fixture.host->now);
  // check_now itself sends only the check and the refresh; the self-update comes from this call,
  // since the record is gone.
  queue_auto_updates(current_view(), fixture.app);
  EXPECT_EQ(fixture.host->transcript.size(), 3u);
  EXPECT_EQ(fixture.host->transcript.back(), Request(requests::SelfUpdate{}));

  // Not while the launcher's own job runs, nor without automatic updates.
  fixture.app.auto_update_queued.clear();
  // The record is empty from here on, so each of the two guards has to stop the request by itself.
  fixture.app.launcher_operation = backend::progress::Waiting{};
  queue_auto_updates(current_view(), fixture.app);
  fixture.app.launcher_operation.reset();
  fixture.app.settings.auto_update = false;
  queue_auto_updates(current_view(), fixture.app);
  EXPECT_EQ(fixture.host->transcript.size(), 3u);
}

// With automatic updates on, three waiting updates still lead to no Install from the window.
// Asking here as well would request the same job twice.
TEST(CheckNow, SignedChannelAppsAreQueuedByTheBackendNotTheWindow) {
  settings::Settings automatic = settings::default_settings();
  automatic.auto_update = true;
  StateFixture fixture(automatic);
  fixture.poll(three_updates());
  EXPECT_TRUE(fixture.host->sent<requests::Install>().empty());
}

// Forwarding the quit clears quit_requested, so the second poll has nothing to pass on. Left set,
// it would make every poll ask the shell to quit again.
TEST(Poll, ForwardsTheBackendsQuitOnce) {
  StateFixture fixture;
  fixture.poll({events::RestartingForUpdate{}});
  fixture.poll();
  EXPECT_EQ(fixture.shell.quits, 1);
  EXPECT_FALSE(fixture.app.quit_requested);
}

}  // namespace
}  // namespace vakro::ui::state
