// The release-feed rules, under a catalogue record without the
// signed-channel flag. The presenters are handed a context of that record;
// the poll builds its own from the record in force, so the poll's cases
// install it, relying on CTest running every case in a process of its own.
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/brand.h"
#include "support/named_rows.h"
#include "support/state_fakes.h"
#include "ui/state/status_texts.h"

namespace vakro::ui::state {
namespace {

using rows::PrintTo;
using rows::row_name;
using namespace testing;

// Checks the version texts, status lines, polling and automatic updates that apply under the
// release-feed record. The text tests build a row with feed_row and pass it to the presenters with
// feed_view, while the cases on this class install the record first and then drive a StateFixture
// through poll. Those cases move time by changing host->now and read the outcome from the host's
// transcript, which keeps growing, so their request counts are running totals.
class FeedRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    catalog::install_brand(release_feed_record());
    // A fatal failure in SetUp makes gtest skip the test body, so no case runs under a record that
    // has a runtime catalogue.
    ASSERT_FALSE(catalog::current_brand().runtime_catalog);
  }
};

// An installed Photo row at `installed` whose lookup gave `latest`, published at 2026-01-15.
AppRow feed_row(std::optional<std::string_view> installed, std::optional<std::string_view> latest,
                bool installed_at_all = true) {
  AppRow row = fresh_app_row(*catalog::known_product("daduded"));
  row.installed_reported = true;
  // Tells "not installed" from "installed, version unread": with installed_at_all false the
  // `installed` argument is ignored, and with true and a nullopt the row is installed without a
  // known version.
  if (installed_at_all) row.installed = installed_at(installed);
  if (latest) {
    catalog::Release release = release_of(*latest, 1, "", "Vakro Photo Spring");
    // Unix seconds for midnight UTC of that day: 20,468 days times 86,400. It has to be set before
    // the offer below, which passes the release to the row.
    release.published_at = 1'768'435'200;
    row.offer(release, state::testing::kTestMachine);
  }
  return row;
}

// The state is given by the row, not worked out from the versions, so a case can pair
// UpdateAvailable with no known release, as UpdateWithoutLatest does.
struct VersionTextCase {
  std::string_view name;
  std::optional<std::string_view> installed;
  bool installed_at_all;
  std::optional<std::string_view> latest;
  UpdateState state;
  std::string_view text;
};

class FeedVersionText : public ::testing::TestWithParam<VersionTextCase> {};

TEST_P(FeedVersionText, ByStateAndTheVersionsKnown) {
  const VersionTextCase& c = GetParam();
  const AppRow row = feed_row(c.installed, c.latest, c.installed_at_all);
  EXPECT_EQ(app_version_text(feed_view(), row, c.state), c.text);
}

using enum UpdateState;
// UpToDate and UpdateAvailable show the release date, whereas InstalledUnknown names the latest
// version without one. While checking with nothing known the text is a single space, not an empty
// string. row_name supplies the gtest parameter names, which must be unique and made of letters,
// digits and underscores, so these names have no spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, FeedVersionText,
    ::testing::Values(VersionTextCase{"UpToDate", "2.0.0", true, "2.0.0", UpToDate,
                                      "Version 2.0.0 · Jan 15, 2026"},
                      VersionTextCase{"Update", "1.0.0", true, "2.0.0", UpdateAvailable,
                                      "1.0.0 installed → 2.0.0 released · Jan 15, 2026"},
                      VersionTextCase{"UpdateWithoutLatest", "1.0.0", true, std::nullopt, UpdateAvailable,
                                      "Version 1.0.0 installed"},
                      VersionTextCase{"OtherBoth", "1.0.0", true, "2.0.0", InstalledUnknown,
                                      "1.0.0 installed · latest 2.0.0"},
                      VersionTextCase{"OtherInstalledOnly", "1.0.0", true, std::nullopt, InstalledUnknown,
                                      "Version 1.0.0 installed"},
                      VersionTextCase{"LatestOnly", std::nullopt, false, "2.0.0", Installable,
                                      "Version 2.0.0 · Jan 15, 2026"},
                      VersionTextCase{"InstalledUnreadLatest", std::nullopt, true, "2.0.0", InstalledUnknown,
                                      "Installed · latest 2.0.0"},
                      VersionTextCase{"InstalledUnreadAlone", std::nullopt, true, std::nullopt,
                                      InstalledUnknown, "Installed"},
                      VersionTextCase{"NothingComingSoon", std::nullopt, false, std::nullopt, ComingSoon,
                                      "No release published yet"},
                      VersionTextCase{"NothingChecking", std::nullopt, false, std::nullopt, Checking, " "}),
    row_name<VersionTextCase>);

TEST(FeedLabels, AreVersionTextsAndFailuresKeepTheRelease) {
  StateFixture fixture;
  ViewContext world = feed_view();
  // A reference into the app's own rows, so the assignment below replaces the row in place and the
  // events applied later are seen through it.
  AppRow& row = *fixture.app.find_row("daduded");
  row = feed_row("1.0.0", "2.0.0");
  EXPECT_EQ(available_version_label(world, row), "2.0.0");
  EXPECT_EQ(app_status_line(world, row), "2.0.0 · 1.0 KB · Installed 1.0.0");

  // A failed lookup keeps the release already known and leaves the source at Neither. Only the
  // Unlisted answer that follows takes the release away, with the release page as its source.
  fixture.apply(world, events::ProductStatus{backend::ReleaseError{"rate limited"}, "daduded", 1});
  ASSERT_NE(row.release(), nullptr);
  EXPECT_EQ(row.release_source, ReleaseSource::Neither);
  fixture.apply(world, events::ProductStatus{backend::Unlisted{}, "daduded", 1});
  EXPECT_EQ(row.release(), nullptr);
  EXPECT_EQ(row.release_source, ReleaseSource::ReleasePage);

  // A failed lookup of an app that is not installed is not worded "Couldn't verify" here.
  AppRow failed = feed_row(std::nullopt, std::nullopt, false);
  failed.offer(backend::ReleaseError{"offline"}, state::testing::kTestMachine);
  const UpdateState update = update_target_of(world, failed, true);
  EXPECT_EQ(app_activity_text(world, failed, update, true).text, "Not available here");
}

TEST_F(FeedRoad, NoRepositoryListOrSwitchAndAChecksEveryFiveMinutes) {
  StateFixture fixture;
  fixture.poll();
  // No check has finished yet, so the automatic check asks too (the backend runs one at a time).
  ASSERT_EQ(fixture.host->transcript.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<requests::SetInstallPreferences>(fixture.host->transcript[0]));
  EXPECT_EQ(fixture.host->transcript[1], Request(requests::CheckUpdates{false}));
  EXPECT_EQ(fixture.host->transcript[2], Request(requests::CheckUpdates{false}));
  EXPECT_TRUE(fixture.host->sent<requests::SetRepositories>().empty());
  EXPECT_TRUE(fixture.host->sent<requests::SetAutoUpdateSwitch>().empty());
  // Finishing at the host's current time starts the interval. At 299 seconds nothing more is sent;
  // one second later the 300 are full and exactly one check follows.
  fixture.poll({events::CheckStarted{}, events::CheckFinished{std::nullopt, fixture.host->now, 0}});
  const std::size_t sent = fixture.host->sent<requests::CheckUpdates>().size();
  fixture.host->now += 299;
  fixture.poll();
  EXPECT_EQ(fixture.host->sent<requests::CheckUpdates>().size(), sent);
  fixture.host->now += 1;
  fixture.poll();
  EXPECT_EQ(fixture.host->sent<requests::CheckUpdates>().size(), sent + 1);

  // With Never, even an hour, twelve times the interval, brings no further check.
  fixture.app.settings.check_every = settings::CheckEvery::Never;
  fixture.host->now += 3600;
  fixture.poll();
  EXPECT_EQ(fixture.host->sent<requests::CheckUpdates>().size(), sent + 1);
}

TEST_F(FeedRoad, AnyStoredLastCheckTimeIsSafe) {
  settings::Settings stored = settings::default_settings();
  // Subtracting this value from a non-negative time overflows a signed 64-bit integer, which is
  // undefined behaviour in C++. The poll has to treat it as long past, so a check is due.
  stored.last_check = std::numeric_limits<std::int64_t>::min();
  StateFixture fixture(stored);
  fixture.poll();
  EXPECT_EQ(fixture.host->sent<requests::CheckUpdates>().size(), 2u);  // the start-up check and a due one
  // The other extreme lies far in the future and counts as not due. The start-up check is not
  // repeated either, so the total stays at 2.
  fixture.app.settings.last_check = std::numeric_limits<std::int64_t>::max();
  fixture.poll();
  EXPECT_EQ(fixture.host->sent<requests::CheckUpdates>().size(), 2u);
}

TEST_F(FeedRoad, WindowQueuesAppUpdatesOncePerVersionUntilTheUsersCheck) {
  settings::Settings automatic = settings::default_settings();
  automatic.auto_update = true;
  automatic.hidden = {"zuzadov"};
  StateFixture fixture(automatic);
  std::vector<BackendEvent> batch;
  // All four apps get the same news, 1.0.0 installed and 2.0.0 released, but only two installs are
  // expected: zuzadov is hidden and rududeda has a download ready.
  for (const std::string_view id : {"daduded", "raded", "zuzadov", "rududeda"}) {
    batch.emplace_back(installed_event(std::string(id), "1.0.0"));
    batch.emplace_back(verdict_event(std::string(id), false));
    batch.emplace_back(status_event(std::string(id), release_of("2.0.0")));
  }
  batch.emplace_back(events::DownloadReady{"rududeda", true});  // its installer waits already
  fixture.poll(std::move(batch));
  EXPECT_EQ(fixture.host->sent<requests::Install>(),
            (std::vector<requests::Install>{{"daduded"}, {"raded"}}));

  // Nothing has changed since the poll queued both installs, so asking again for the same version
  // adds none.
  queue_auto_updates(current_view(), fixture.app);
  EXPECT_EQ(fixture.host->sent<requests::Install>().size(), 2u);
  // The user's check lifts the once-per-version limit, so the next call queues two more and the
  // total goes from 2 to 4.
  check_now(fixture.app);
  queue_auto_updates(current_view(), fixture.app);
  EXPECT_EQ(fixture.host->sent<requests::Install>().size(), 4u);
}

}  // namespace
}  // namespace vakro::ui::state
