// The tray menu's entries, badge and actions.
#include "ui/state/tray_model.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "catalog/brand.h"
#include "support/state_fakes.h"

namespace vakro::ui::state {
namespace {

using namespace testing;

// Puts a row in the state the tray takes for installed. A nullopt version still counts as
// installed, with the version unread, and a release given becomes the row's offer. Whether that
// offer is an update depends on the two versions: 2.0.0 over 1.0.0 is one, 2.0.0 over 2.0.0 is
// not.
void install(AppRow& row, std::optional<std::string_view> installed,
             std::optional<catalog::Release> release) {
  row.installed_reported = true;
  row.installed = installed_at(installed);
  if (release) row.offer(std::move(*release), state::testing::kTestMachine);
  row.requirement_verdict = RequirementVerdict{{}, false};
}

TEST(TrayEntries, InstalledAppsWithTheirVersionTextsAndUpdates) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  install(*app.find_row("daduded"), "2.1.0", release_of("2.1.0", 1, "", "Vakro Photo 2.1"));  // at the latest
  install(*app.find_row("raded"), "0.4.110", release_of("0.5.0", 1, "", "Vakro PDF 0.5"));  // update on offer
  install(*app.find_row("zuzadov"), std::nullopt, std::nullopt);                            // version unread
  install(*app.find_row("rududeda"), "1.0.0", release_of("2.0.0"));
  app.find_row("rududeda")->job_phase = backend::progress::Installing{};  // busy: no update text

  // The short 2.1 shows for daduded, while 0.4.110 reads 0.4.1 r10 and the plain 1.0.0 stays as it
  // is. The last field marks the busy row, which carries no update text although 2.0.0 is on
  // offer.
  EXPECT_EQ(tray_entries(current_view(), app),
            (std::vector<TrayEntry>{
                {"daduded", "Vakro Photo", "2.1", std::nullopt, false},
                {"raded", "Vakro PDF", "0.4.1 r10", "0.5", false},
                {"zuzadov", "Vakro Light", "Installed", std::nullopt, false},
                {"rududeda", "Vakro Vector", "1.0.0", std::nullopt, true},
            }));
  // Two rows have a newer release, but the busy rududeda is left out, which leaves raded.
  EXPECT_EQ(tray_badge_count(current_view(), app), 1u);
}

// The launcher's own update is held in launcher_update, not in its row, and reaches the badge only
// while can_self_update is set and no launcher operation runs.
TEST(TrayEntries, TheLaunchersRowIsNeverAnEntryAndItsOfferCountsOnlyInPlace) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  app.apps.push_back(fresh_app_row(catalog::current_brand().launcher));
  install(app.apps.back(), "0.4.110", std::nullopt);
  app.launcher_update = release_of("0.5.0");

  EXPECT_TRUE(tray_entries(current_view(), app).empty());
  EXPECT_EQ(tray_badge_count(current_view(), app), 0u);
  app.can_self_update = true;
  EXPECT_EQ(tray_badge_count(current_view(), app), 1u);
  app.launcher_operation = backend::progress::Downloading{1, 2};
  EXPECT_EQ(tray_badge_count(current_view(), app), 0u);
}

// The count is logged even when it is 0, and then no request goes out.
TEST(TrayActions, UpdateAllLogsItsCountAndSendsOnlyWithUpdates) {
  StateFixture fixture;
  log::Capture capture;
  tray_update_all(current_view(), fixture.app);
  EXPECT_TRUE(capture.contains(log::Level::Info, kTrayLogTarget, "tray: update all (0 updates)"));
  EXPECT_TRUE(fixture.host->transcript.empty());

  install(*fixture.app.find_row("raded"), "1.0.0", release_of("2.0.0"));
  tray_update_all(current_view(), fixture.app);
  EXPECT_TRUE(capture.contains(log::Level::Info, kTrayLogTarget, "tray: update all (1 updates)"));
  // One request covers every update; the rows do not get an Install each.
  EXPECT_EQ(fixture.host->transcript, (std::vector<Request>{requests::UpdateAll{}}));
}

TEST(TrayActions, OpenAndUpdateOnlyWhatTheyApplyTo) {
  StateFixture fixture;
  log::Capture capture;
  install(*fixture.app.find_row("raded"), "1.0.0", release_of("2.0.0"));
  install(*fixture.app.find_row("daduded"), "2.0.0", release_of("2.0.0"));

  tray_open_app(current_view(), fixture.app, "zuzadov");  // not installed
  tray_open_app(current_view(), fixture.app, "nope");
  tray_update_app(current_view(), fixture.app, "daduded");  // up to date
  // An app not installed, an unknown id and an app at its latest version are each passed over
  // without a request.
  EXPECT_TRUE(fixture.host->transcript.empty());

  tray_open_app(current_view(), fixture.app, "daduded");
  tray_update_app(current_view(), fixture.app, "raded");
  // The transcript is compared whole, so it also shows the order of the requests and that an
  // update is sent as an Install.
  EXPECT_EQ(fixture.host->transcript,
            (std::vector<Request>{requests::Open{"daduded"}, requests::Install{"raded"}}));
  EXPECT_TRUE(capture.contains(log::Level::Info, kTrayLogTarget, "tray: open daduded"));
  EXPECT_TRUE(capture.contains(log::Level::Info, kTrayLogTarget, "tray: update raded"));
}

// Removing from the tray opens the Uninstall dialog and sends nothing to the host itself. A
// refused removal must leave the dialog already open as it was.
TEST(TrayActions, RemoveReplacesAnOpenDialogUnlessTheAppIsBusy) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  install(*app.find_row("raded"), "1.0.0", std::nullopt);
  app.open_dialog = dialogs::Settings{};

  tray_remove_app(app, "zuzadov");  // not installed
  EXPECT_EQ(app.open_dialog, OpenDialog(dialogs::Settings{}));
  tray_remove_app(app, "raded");
  EXPECT_EQ(app.open_dialog, OpenDialog(dialogs::Uninstall{"raded"}));

  app.open_dialog = dialogs::About{};
  app.find_row("raded")->job_phase = backend::progress::Removing{};
  tray_remove_app(app, "raded");
  EXPECT_EQ(app.open_dialog, OpenDialog(dialogs::About{}));
  EXPECT_TRUE(fixture.host->transcript.empty());
}

}  // namespace
}  // namespace vakro::ui::state
