// What an app's action area decides: its road, the job bar's label and
// width by stage and room, the resume button's label, the status button of
// every standing, the sizes written on them, and each click's effect.
#include "ui/state/action_view.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/builtin_catalog.h"
#include "catalog/catalog_lookup.h"
#include "catalog/runtime_catalog.h"
#include "library_driver.h"
#include "support/named_rows.h"
#include "text/format.h"
#include "text/language.h"
#include "ui/state/library_click.h"
#include "ui/state/navigation.h"
#include "ui/state/update_review_record.h"

namespace vakro::ui::state {
namespace {

using namespace testing;
using rows::PrintTo;
using rows::row_name;
namespace effects = action_effects;
namespace progress = backend::progress;

// Also the id inside the requests that the helpers below build, so a row made for another app
// needs its own expected request.
constexpr std::string_view kId = "daduded";
constexpr float kSpacing = 8;
constexpr std::uint64_t kMiB = 1024 * 1024;
// The room that gives the job bar `bar` px, and the resume button `resume` px.
constexpr float room_for_bar(float bar) {
  // The reverse of the bar's width sum: two square buttons of 34, each with its gap, and 4 more. A
  // bar of 200 needs a room of 200 + 84 + 4 = 288.
  return bar + 2 * (34 + kSpacing) + 4;
}
constexpr float room_for_resume(float resume) {
  // The resume button has no extra 4 to leave, so a button of 220 needs a room of 304.
  return resume + 2 * (34 + kSpacing);
}

// In order: whether the host can install, its platform and its architecture.
const ActionHost kWindowsHost{true, model::PlatformOs::Windows, model::PlatformArch::X64};

AppRow row_of(std::string_view id = kId) {
  // The id must be one the catalogue knows, since the lookup is dereferenced unchecked. The row
  // starts without a release, which the status road shows as "Checking…".
  AppRow row = fresh_app_row(*catalog::known_product(id));
  row.installed_reported = true;
  return row;
}

// A release of `version` whose build this machine accepts.
void offer(AppRow& row, std::string_view version = "2.0.0") {
  row.offer(release_of(version), state::testing::kTestMachine);
  // The verdict has to be given because the file from release_of names no platform. Without this
  // line the same release reads "Not available for this platform", as no_build_here shows.
  row.requirement_verdict = RequirementVerdict{{}, false};
}

// Runs the steps in the order they depend on each other: builds are picked for the host, the
// update target is worked out from that row, and the view is made from both. The caller's row is
// left as it was. The catalogue, brand and language are those in force at the call, so a test must
// change them first.
ActionView view_of(const AppRow& offered, const ActionHost& host = kWindowsHost, float width = 300) {
  // The app keeps the builds of its own machine, here the host's.
  AppRow row = offered;
  row.pick_builds({host.platform, host.arch});
  const UpdateState update = update_target_of(current_view(), row, host.can_install);
  // The width is the whole room of the area, not that of a button: the default 300 gives a main
  // button of 258.
  return action_view(current_view(), row, update, host, width, kSpacing);
}

// These helpers return the Request variant rather than the bare struct, so the result can be
// compared with a square's click or wrapped in an ActionEffect.
backend::Request install() {
  return requests::Install{std::string(kId)};
}
backend::Request cancel() {
  return requests::Cancel{std::string(kId)};
}
backend::Request pause() {
  return requests::Pause{std::string(kId)};
}

TEST(TransferSizes, BinaryUnitsWithTheirPrecisionAndAFloorOfOneKilobyte) {
  struct Case {
    std::uint64_t bytes;
    std::string_view text;
  };
  // The unit is chosen from the bytes before rounding. One byte under a mebibyte is still counted
  // in KB and rounds up to "1024 KB", and the same happens under a gibibyte with "1024 MB". Zero
  // is lifted to "1 KB". Gigabytes carry one decimal: 1,288,490,189 / 1,073,741,824 is 1.2.
  const Case cases[] = {
      {0, "1 KB"},
      {1023, "1 KB"},
      {512 * 1024, "512 KB"},
      {1'048'575, "1024 KB"},
      {1'048'576, "1 MB"},
      {35 * kMiB, "35 MB"},
      {1'073'741'823, "1024 MB"},
      {1'073'741'824, "1.0 GB"},
      {1'288'490'189, "1.2 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(transfer_size_text(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(progress_amount_text(54 * kMiB, 120 * kMiB), "54 MB of 120 MB");
  // A total of zero means that the size is unknown, so the amount stands alone.
  EXPECT_EQ(progress_amount_text(35 * kMiB, 0), "35 MB");
  EXPECT_EQ(platform_unavailable_text(), "Not available for this platform");
}

TEST(ActionWidths, LeaveRoomForTheSquareButtonsAndKeepTheirFloors) {
  struct Case {
    float width;
    float spacing;
    ActionWidths widths;
  };
  // The three widths are main button, job bar and resume button, with floors of 120, 100 and 90.
  // For 400 with gaps of 8 they are 400 - 42 = 358, 400 - 84 - 4 = 312 and 400 - 84 = 316. At 204
  // the bar gets 116 and the resume button 120, both still above their floors.
  const Case cases[] = {
      {100, 8, {120, 100, 90}},  {0, 8, {120, 100, 90}},    {400, 8, {358, 312, 316}},
      {300, 0, {266, 228, 232}}, {204, 8, {162, 116, 120}},
  };
  for (const Case& c : cases) EXPECT_EQ(action_widths(c.width, c.spacing), c.widths) << c.width;
}

// ---- the job road ----

struct JobRow {
  // Becomes part of the test's name, so it must be unique and a valid identifier part.
  std::string_view name;
  InstallProgress stage;
  float bar;  // the bar width the room leaves
  std::string_view label;
  // Empty when there is no share to show, either because the total is zero or because the stage
  // carries no amounts.
  std::optional<float> fraction;
  BarColour colour;
  bool full_width;  // the bar takes the main button's width, not the bar's
  // The tooltips of the square buttons in drawing order. An empty list means that the stage can't
  // be stopped.
  std::vector<std::string_view> squares;
};

// The rows sit on both sides of each change of label. A downloading bar gains the word
// "Downloading" at 200 and falls back to a percentage of the total below 150. A reconnecting bar
// adds the amounts at 200. Amber marks the stages that wait for the connection or for an approval;
// waiting for another app keeps the accent.
const JobRow kJobRows[] = {
    {"DownloadingWideSaysAllOfIt",
     progress::Downloading{54 * kMiB, 120 * kMiB},
     300,
     "Downloading 54 MB of 120 MB · 45%",
     0.45f,
     BarColour::Accent,
     false,
     {"Pause download", "Cancel download"}},
    {"DownloadingAtTwoHundredGainsTheWord",
     progress::Downloading{54 * kMiB, 120 * kMiB},
     200,
     "Downloading 54 MB of 120 MB · 45%",
     0.45f,
     BarColour::Accent,
     false,
     {"Pause download", "Cancel download"}},
    {"DownloadingJustNarrowerDropsTheWord",
     progress::Downloading{54 * kMiB, 120 * kMiB},
     199,
     "54 MB of 120 MB · 45%",
     0.45f,
     BarColour::Accent,
     false,
     {"Pause download", "Cancel download"}},
    {"DownloadingAtOneFiftyStillShowsAmounts",
     progress::Downloading{54 * kMiB, 120 * kMiB},
     150,
     "54 MB of 120 MB · 45%",
     0.45f,
     BarColour::Accent,
     false,
     {"Pause download", "Cancel download"}},
    {"DownloadingNarrowShowsThePercentOfTheTotal",
     progress::Downloading{54 * kMiB, 120 * kMiB},
     149,
     "45% of 120 MB",
     0.45f,
     BarColour::Accent,
     false,
     {"Pause download", "Cancel download"}},
    {"DownloadingOfUnknownSizeSweepsWithTheAmount",
     progress::Downloading{35 * kMiB, 0},
     200,
     "Downloading 35 MB",
     std::nullopt,
     BarColour::Accent,
     false,
     {"Pause download", "Cancel download"}},
    {"DownloadingOfUnknownSizeNarrowShowsTheAmountAlone",
     progress::Downloading{35 * kMiB, 0},
     199,
     "35 MB",
     std::nullopt,
     BarColour::Accent,
     false,
     {"Pause download", "Cancel download"}},
    {"ReconnectingNarrowSaysOnlyThat",
     progress::Reconnecting{54 * kMiB, 120 * kMiB},
     199,
     "Reconnecting…",
     0.45f,
     BarColour::Amber,
     false,
     {"Pause download", "Cancel download"}},
    {"ReconnectingAtTwoHundredGainsTheAmounts",
     progress::Reconnecting{54 * kMiB, 120 * kMiB},
     200,
     "Reconnecting… 54 MB of 120 MB",
     0.45f,
     BarColour::Amber,
     false,
     {"Pause download", "Cancel download"}},
    {"ReconnectingOfUnknownSize",
     progress::Reconnecting{35 * kMiB, 0},
     250,
     "Reconnecting… 35 MB",
     std::nullopt,
     BarColour::Amber,
     false,
     {"Pause download", "Cancel download"}},
    {"VerifyingCannotBeCancelled",
     progress::Verifying{},
     300,
     "Verifying checksum…",
     std::nullopt,
     BarColour::Accent,
     true,
     {}},
    {"WaitingCanBeCancelled",
     progress::Waiting{},
     300,
     "Waiting for another app…",
     std::nullopt,
     BarColour::Accent,
     true,
     {"Cancel"}},
    {"InstallingCannotBeCancelled",
     progress::Installing{},
     300,
     "Installing…",
     std::nullopt,
     BarColour::Accent,
     true,
     {}},
    {"RemovingCannotBeCancelled",
     progress::Removing{},
     300,
     "Removing…",
     std::nullopt,
     BarColour::Accent,
     true,
     {}},
    {"ApprovalToRemoveTheAllUsersCopy",
     progress::AwaitingApproval{backend::ElevationReason::RemoveAllUsersCopy},
     300,
     "Approve removing the old copy for all users…",
     std::nullopt,
     BarColour::Amber,
     true,
     {"Cancel"}},
    {"ApprovalOfAnyOtherKind",
     progress::AwaitingApproval{backend::ElevationReason::AllUsersInstall},
     300,
     "Waiting for administrator approval…",
     std::nullopt,
     BarColour::Amber,
     true,
     {"Cancel"}},
};

class JobRoad : public ::testing::TestWithParam<JobRow> {};

TEST_P(JobRoad, DrawsTheStageBarAndOnlyTheButtonsTheStageAllows) {
  const JobRow& c = GetParam();
  AppRow row = row_of();
  // An installable release is offered as well, so the row has a status it could show; the running
  // job must come before it.
  offer(row);
  row.job_phase = c.stage;
  row.download_state = {1, 10, 20};  // a kept partial download does not take the job's place
  // Turned back into a room even for the stages whose bar takes the main button's width. For them
  // a bar value of 300 gives a room of 388 and an expected width of 388 - 34 - 8 = 346.
  const float width = room_for_bar(c.bar);
  const ActionView view = view_of(row, kWindowsHost, width);
  EXPECT_EQ(view.road, ActionRoad::Job);
  ASSERT_TRUE(view.bar.has_value());
  EXPECT_EQ(view.bar->label, c.label);
  // Must hold before the fraction is dereferenced below. It also fails when a stage without a
  // share gets one.
  ASSERT_EQ(view.bar->fraction.has_value(), c.fraction.has_value());
  if (c.fraction) {
    EXPECT_FLOAT_EQ(*view.bar->fraction, *c.fraction);
  }
  EXPECT_EQ(view.bar->colour, c.colour);
  EXPECT_FLOAT_EQ(view.bar->width, c.full_width ? width - 34 - kSpacing : c.bar);
  // While a job runs the area offers no menu; the resume and status roads do.
  EXPECT_FALSE(view.menu);
  std::vector<std::string_view> tooltips;
  for (const SquareAction& square : view.squares) {
    tooltips.push_back(square.tooltip);
    const bool pauses = square.tooltip == "Pause download";
    // A square that doesn't pause is drawn as a cross and sends Cancel, whether its tooltip says
    // "Cancel" or "Cancel download".
    EXPECT_EQ(square.cross, !pauses);
    EXPECT_EQ(square.click, ActionEffect{pauses ? pause() : cancel()}) << square.tooltip;
  }
  // Comparing the whole list checks the number and order of the squares, which the loop alone
  // would not: it passes when there are none.
  EXPECT_EQ(tooltips, c.squares);
}

INSTANTIATE_TEST_SUITE_P(Stages, JobRoad, ::testing::ValuesIn(kJobRows), row_name<JobRow>);

TEST(JobRoad, ANarrowAreaKeepsTheBarAtItsFloor) {
  AppRow row = row_of();
  // No release is offered here: a job phase is enough to take the job road.
  row.job_phase = progress::Downloading{54 * kMiB, 120 * kMiB};
  // The sum gives 100 - 84 - 4 = 12, so the floor of 100 holds, and at that width the label is the
  // short one.
  EXPECT_FLOAT_EQ(view_of(row, kWindowsHost, 100).bar->width, 100);
  EXPECT_EQ(view_of(row, kWindowsHost, 100).bar->label, "45% of 120 MB");
  row.job_phase = progress::Installing{};
  // This stage takes the main button's width, 100 - 42 = 58, so the main button's higher floor
  // applies.
  EXPECT_FLOAT_EQ(view_of(row, kWindowsHost, 100).bar->width, 120);
}

// ---- the resume road ----

TEST(ResumeRoad, TheLabelGrowsWithTheButtonAndTheHoverTellsTheAmounts) {
  struct Case {
    float resume;
    std::uint64_t total;
    std::string_view label;
    std::string_view hover;
  };
  // The percentage appears from 150 and the word "download" from 220, each checked one pixel below
  // as well. With an unknown total there is no percentage at any width, so 180 reads just
  // "Resume", and the hover names only the amount that is here.
  const Case cases[] = {
      {90, 120 * kMiB, "Resume", "54 MB of 120 MB downloaded"},
      {149, 120 * kMiB, "Resume", "54 MB of 120 MB downloaded"},
      {150, 120 * kMiB, "Resume · 45%", "54 MB of 120 MB downloaded"},
      {219, 120 * kMiB, "Resume · 45%", "54 MB of 120 MB downloaded"},
      {220, 120 * kMiB, "Resume download · 45%", "54 MB of 120 MB downloaded"},
      {220, 0, "Resume download", "54 MB downloaded"},
      {180, 0, "Resume", "54 MB downloaded"},
  };
  for (const Case& c : cases) {
    AppRow row = row_of();
    offer(row);
    row.download_state = {1, 54 * kMiB, c.total};
    // Gives the button exactly the width under test: 150 comes from a room of 150 + 84 = 234.
    const ActionView view = view_of(row, kWindowsHost, room_for_resume(c.resume));
    EXPECT_EQ(view.road, ActionRoad::Resume);
    EXPECT_EQ(view.label, c.label) << c.resume;
    EXPECT_EQ(view.hover, c.hover) << c.resume;
    EXPECT_FLOAT_EQ(view.button_width, c.resume);
    EXPECT_EQ(view.kind, ActionButtonKind::Strong);
    // Resuming has no request of its own. It sends the same Install as a first download.
    EXPECT_EQ(view.click, ActionEffect{install()});
    // Asserted before the index below. The discard square and the menu button are the two 34 wide
    // parts that room_for_resume leaves space for.
    ASSERT_EQ(view.squares.size(), 1u);
    EXPECT_EQ(view.squares[0], (SquareAction{true, "Discard download", cancel()}));
    EXPECT_TRUE(view.menu);
    EXPECT_FALSE(view.bar.has_value());
  }
}

TEST(ResumeRoad, IsNotTakenForABlockedBuildOrAHostThatCannotInstall) {
  AppRow blocked = row_of();
  blocked.offer(release_of("2.0.0"), state::testing::kTestMachine);
  blocked.requirement_verdict = RequirementVerdict{{}, true};
  // The same partial download that gives the resume road above. The blocked verdict outweighs it.
  blocked.download_state = {1, 54 * kMiB, 120 * kMiB};
  const ActionView view = view_of(blocked);
  EXPECT_EQ(view.road, ActionRoad::Status);
  EXPECT_EQ(view.label, "Not available");
  EXPECT_EQ(view.click, ActionEffect{effects::Nothing{}});

  AppRow paused = row_of();
  offer(paused);
  paused.download_state = {1, 54 * kMiB, 120 * kMiB};
  // The build is fine and the download is there, but false in the host's first field says that it
  // can't install, so there is nothing to resume.
  const ActionView browser = view_of(paused, {false, model::PlatformOs::Windows, model::PlatformArch::X64});
  EXPECT_EQ(browser.road, ActionRoad::Status);
}

// ---- the status road ----

struct StatusRow {
  std::string_view name;
  // A plain function pointer, so a setup can't capture anything and has to put the whole standing
  // into the row.
  void (*setup)(AppRow&);
  std::string_view label;
  ActionButtonKind kind;
  // Nothing for the disabled rows; the others name the one effect the button has.
  ActionEffect click;
  // Also compared when it is left empty, so a row without a hover checks that none appears.
  std::string_view hover = "";
  ActionHost host = kWindowsHost;
  bool channel = true;  // the signed-channel flag of the record in force
  // The row is built from the catalogue entry of this id, so the id must be known there.
  std::string_view id = kId;
};

// Shared by install and update, because a kept download is treated alike in both.
constexpr std::string_view kKeptHover = "The download is still here. It's checked again, then installed.";

// Leaves the row without any answer about releases, which is not the same as an answer that there
// is none.
void nothing_yet(AppRow&) {}
void offered(AppRow& row) {
  offer(row);
}
void offered_kept(AppRow& row) {
  offer(row);
  // Only the label and the hover change; the click is the one the row would have without the kept
  // download.
  row.download_kept = true;
}
void up_to_date(AppRow& row) {
  offer(row);
  // Equal to the offered version, so no update is found.
  row.installed = installed_at("2.0.0");
}
void update_offered(AppRow& row) {
  offer(row);
  // Older than the offered 2.0.0, which is what makes this an update.
  row.installed = installed_at("1.0.0");
}
void update_kept(AppRow& row) {
  update_offered(row);
  row.download_kept = true;
}
void no_build_here(AppRow& row) {
  row.offer(release_of("2.0.0"), state::testing::kTestMachine);  // its one file names no platform
}
void no_files(AppRow& row) {
  // With 0 the release comes without files. It gives the same label as a release whose file
  // doesn't fit.
  row.offer(release_of("2.0.0", 0), state::testing::kTestMachine);
}
void undetermined(AppRow& row) {
  // An answer that names no release. It reads "Coming soon", unlike a failed check or one still
  // running.
  row.offer(backend::Unlisted{}, state::testing::kTestMachine);
}
void check_failed(AppRow& row) {
  // The error's text holds an Arabic letter, yet the button must not take anything from it: the
  // label stays "Retry" and bidi stays false.
  row.offer(backend::ReleaseError{"E / ع"}, state::testing::kTestMachine);
}
void check_failed_installed(AppRow& row) {
  check_failed(row);
  // With a copy installed the failed check no longer matters for the button, which opens the app.
  row.installed = installed_at("1.0.0");
}
void blocked(AppRow& row) {
  row.offer(release_of("2.0.0"), state::testing::kTestMachine);
  // True in the second field means that the requirements block this build on this machine.
  row.requirement_verdict = RequirementVerdict{{}, true};
}
void blocked_installed(AppRow& row) {
  blocked(row);
  // Being installed comes before being blocked, so the app can still be opened.
  row.installed = installed_at("2.0.0");
}
void blocked_check_failed(AppRow& row) {
  check_failed(row);
  // The block comes before the failed check, since checking again could not lift it: the label is
  // "Not available" and no retry is offered.
  row.requirement_verdict = RequirementVerdict{{}, true};
}
void vault_update_offered(AppRow& row) {
  // The standing is that of any update. What makes the difference is the id in the table row,
  // because this app gets "Open" instead of an update button.
  update_offered(row);
}
void windows_file_offered(AppRow& row) {
  // Starts without files, so the installer added below is the only one a host could find.
  catalog::Release release = release_of("2.0.0", 0);
  // The platform and architecture are in the file's name, and the url is what the button must open
  // unchanged.
  release.assets.push_back({.name = "daduded-2.0.0-windows-x64.msi",
                            .size = 1000,
                            .url = "https://downloads.example/daduded-2.0.0-windows-x64.msi",
                            .sha256 = std::nullopt});
  row.offer(std::move(release), state::testing::kTestMachine);
  row.requirement_verdict = RequirementVerdict{{}, false};
}

// A host that knows its platform but can't install: it offers the file for download instead.
constexpr ActionHost kBrowserHost{false, model::PlatformOs::Windows, model::PlatformArch::X64};
// Without a platform there is nothing to match a file against, so even a release with a fitting
// installer gives "Not available".
constexpr ActionHost kNoPlatformHost{false, std::nullopt, model::PlatformArch::X64};

// The rows show which fact wins when several hold. An installed copy comes before a failed check
// or a block, and a block comes before a failed check. The last five rows use the feed record,
// where updates skip the review, a failed check reads "Offline" without a retry, and a missing
// build reads just "Not available".
const StatusRow kStatusRows[] = {
    {"NoReleaseYetIsStillChecking", nothing_yet, "Checking…", ActionButtonKind::Disabled, effects::Nothing{}},
    {"OfferedInstalls", offered, "Install", ActionButtonKind::Strong, install()},
    {"OfferedWithTheDownloadKeptRetries", offered_kept, "Retry install", ActionButtonKind::Strong, install(),
     kKeptHover},
    {"UpToDateOpens", up_to_date, "Open", ActionButtonKind::Secondary, requests::Open{std::string(kId)}},
    {"UpdateOpensTheReview", update_offered, "Update to 2.0.0", ActionButtonKind::Strong,
     effects::OpenReview{}},
    {"UpdateWithTheDownloadKeptRetriesThroughTheReview", update_kept, "Retry update to 2.0.0",
     ActionButtonKind::Strong, effects::OpenReview{}, kKeptHover},
    {"NoBuildForThisMachine", no_build_here, "Not available for this platform", ActionButtonKind::Disabled,
     effects::Nothing{}},
    {"AReleaseWithoutFiles", no_files, "Not available for this platform", ActionButtonKind::Disabled,
     effects::Nothing{}},
    {"UndeterminedIsComingSoon", undetermined, "Coming soon", ActionButtonKind::Disabled, effects::Nothing{}},
    {"AFailedCheckRetriesTheCheck", check_failed, "Retry", ActionButtonKind::Strong, effects::CheckNow{},
     "Checks the download channel again."},
    {"AFailedCheckOfAnInstalledAppOpens", check_failed_installed, "Open", ActionButtonKind::Secondary,
     requests::Open{std::string(kId)}},
    {"BlockedIsNotAvailable", blocked, "Not available", ActionButtonKind::Disabled, effects::Nothing{}},
    {"BlockedButInstalledOpens", blocked_installed, "Open", ActionButtonKind::Secondary,
     requests::Open{std::string(kId)}},
    {"BlockedWithAFailedCheckOffersNoRetry", blocked_check_failed, "Not available",
     ActionButtonKind::Disabled, effects::Nothing{}},
    {"TheVaultAppUpdatesItselfSoOpens", vault_update_offered, "Open", ActionButtonKind::Secondary,
     requests::Open{"vuzidoz"}, "", kWindowsHost, true, "vuzidoz"},
    {"AHostThatCannotInstallOffersTheFile", windows_file_offered, "Download for Windows",
     ActionButtonKind::Strong,
     effects::OpenAddress{"https://downloads.example/daduded-2.0.0-windows-x64.msi"}, "", kBrowserHost},
    {"AHostThatCannotInstallFindsNoFile", offered, "Not available", ActionButtonKind::Disabled,
     effects::Nothing{}, "", kBrowserHost},
    {"AHostWithoutAPlatformFindsNoFile", windows_file_offered, "Not available", ActionButtonKind::Disabled,
     effects::Nothing{}, "", kNoPlatformHost},
    {"AHostThatCannotInstallWhileChecking", nothing_yet, "Checking…", ActionButtonKind::Disabled,
     effects::Nothing{}, "", kBrowserHost},
    {"FeedUpdateInstallsDirectly", update_offered, "Update to 2.0.0", ActionButtonKind::Strong, install(), "",
     kWindowsHost, false},
    {"FeedKeptUpdateInstallsDirectly", update_kept, "Retry update to 2.0.0", ActionButtonKind::Strong,
     install(), kKeptHover, kWindowsHost, false},
    {"FeedFailedCheckIsOffline", check_failed, "Offline", ActionButtonKind::Disabled, effects::Nothing{}, "",
     kWindowsHost, false},
    {"FeedWithoutABuildIsNotAvailable", no_build_here, "Not available", ActionButtonKind::Disabled,
     effects::Nothing{}, "", kWindowsHost, false},
    {"FeedUndeterminedIsComingSoon", undetermined, "Coming soon", ActionButtonKind::Disabled,
     effects::Nothing{}, "", kWindowsHost, false},
};

class StatusRoad : public ::testing::TestWithParam<StatusRow> {};

TEST_P(StatusRoad, OffersWhatTheAppsStandingAllows) {
  const StatusRow& c = GetParam();
  // Must come before view_of, which reads the record in force at that moment.
  if (!c.channel) library::testing::install_release_feed_record();
  AppRow row = row_of(c.id);
  c.setup(row);
  const ActionView view = view_of(row, c.host, 300);
  EXPECT_EQ(view.road, ActionRoad::Status);
  EXPECT_EQ(view.label, c.label);
  EXPECT_EQ(view.kind, c.kind);
  EXPECT_EQ(view.click, c.click);
  EXPECT_EQ(view.hover, c.hover);
  // The main button's width with one 34 wide menu button beside it: 300 - 34 - 8 = 258.
  EXPECT_FLOAT_EQ(view.button_width, 300 - 34 - kSpacing);
  EXPECT_TRUE(view.squares.empty());
  EXPECT_FALSE(view.bar.has_value());
  EXPECT_TRUE(view.menu);
  // The table runs in English. The Arabic case has a test of its own below.
  EXPECT_FALSE(view.bidi);
}

// The row names end up in the test names, so two rows may not share one.
INSTANTIATE_TEST_SUITE_P(Standings, StatusRoad, ::testing::ValuesIn(kStatusRows), row_name<StatusRow>);

TEST(StatusRoad, AProductNoLongerOfferedOpensWhenInstalledAndIsUnsupportedOtherwise) {
  std::vector<feed::RepositoryProduct> products = catalog::builtin_catalog_products();
  const auto product = [&products](std::string_view id) -> feed::RepositoryProduct& {
    // Returns a reference into the local list, so the changes below land in it. The id must exist,
    // since the result of the search is not compared with the end.
    return *std::ranges::find(products, id, &feed::RepositoryProduct::id);
  };
  // Two separate ways for a product to stop being offered: dropped from the listing, or given a
  // source this version can't use. Both must look the same to the user.
  product("raded").unlisted = true;
  product("zuzadov").source = feed::Unsupported{};
  // The changed list has to be in force before the rows are built and viewed, as both read the
  // process's catalogue.
  ASSERT_TRUE(catalog::apply_repository_catalog(products).has_value());
  for (const std::string_view id : {"raded", "zuzadov"}) {
    AppRow row = row_of(id);
    // A release that would otherwise install is offered, so the label can come only from the
    // catalogue.
    offer(row);
    EXPECT_EQ(view_of(row).label, "Not supported by this Vakro Launcher version") << id;
    EXPECT_EQ(view_of(row).kind, ActionButtonKind::Disabled) << id;
    // Older than the offered 2.0.0, yet the button says "Open" and not "Update", because an app no
    // longer offered gets no updates.
    row.installed = installed_at("1.0.0");
    EXPECT_EQ(view_of(row).label, "Open") << id;
    EXPECT_EQ(view_of(row).click, ActionEffect{requests::Open{std::string(id)}}) << id;
  }
}

// The view reads the catalogue it is handed, not the one the process has
// in force: either may be the one that no longer lists the app.
TEST(StatusRoad, TheCatalogueIsTheOneTheViewIsHanded) {
  std::vector<feed::RepositoryProduct> products = catalog::builtin_catalog_products();
  std::ranges::find(products, kId, &feed::RepositoryProduct::id)->unlisted = true;
  // Takes its own copy of the list, so it stays as it is whatever happens to the local one.
  const auto unlisting = std::make_shared<const catalog::CatalogProducts>(products);
  const auto listing = std::make_shared<const catalog::CatalogProducts>(catalog::builtin_catalog_products());
  AppRow row = row_of();
  offer(row);
  // Done by hand here because label_with calls action_view directly and not through view_of.
  row.pick_builds({kWindowsHost.platform, kWindowsHost.arch});
  const auto label_with = [&row](std::shared_ptr<const catalog::CatalogProducts> products) {
    const ViewContext world =
        make_view_context(catalog::current_brand(), std::move(products), text::current_language());
    // The update target and the view are given the same world. Mixing two catalogues here would
    // let one half of the answer come from the wrong list.
    return action_view(world, row, update_target_of(world, row, true), kWindowsHost, 300, kSpacing).label;
  };
  EXPECT_EQ(label_with(unlisting), "Not supported by this Vakro Launcher version");
  EXPECT_EQ(label_with(listing), "Install");
  // Now the process's catalogue drops the app while the one handed in still lists it, the reverse
  // of the first check. The label must not move.
  ASSERT_TRUE(catalog::apply_repository_catalog(products).has_value());
  EXPECT_EQ(label_with(listing), "Install");
  // view_of goes through current_view, so it does follow the process's catalogue. This shows that
  // the change above really took effect.
  EXPECT_EQ(view_of(row).label, "Not supported by this Vakro Launcher version");
}

TEST(StatusRoad, AReasonIsARightToLeftTextButtonOnlyInArabicWithTheSignedChannel) {
  AppRow row = row_of();
  blocked(row);
  // The same row in English is the baseline: a disabled reason alone doesn't set the flag.
  EXPECT_FALSE(view_of(row).bidi);
  text::set_language(*text::language_by_code("ar"));
  const ActionView arabic = view_of(row);
  EXPECT_TRUE(arabic.bidi);
  EXPECT_EQ(arabic.kind, ActionButtonKind::Disabled);
  EXPECT_NE(arabic.label, "Not available");  // translated
  // The language is still Arabic, so the change of record is the only thing that can clear the
  // flag.
  library::testing::install_release_feed_record();
  EXPECT_FALSE(view_of(row).bidi);
  // The language is shared by the whole process, so English is restored for later tests.
  text::set_language(text::english());
}

// What a library painter returned, carried out: each click does its one thing.
struct LibraryClickRow {
  std::string_view name;
  LibraryClick click;
  // This and the fields below default to no effect. The test compares all of them for each row, so
  // a click that also does something else fails.
  std::optional<std::string> selected = {};
  std::vector<backend::Request> sent = {};
  std::optional<UpdateReviewRecord> review = {};
  // Empty means that no choice is stored for the app, which is different from a stored false.
  std::optional<bool> auto_update = {};
  bool hidden = false;
  settings::SortKey sort = settings::SortKey::Suite;
};

// A row names just the effects it expects. The retry sends two requests, the check first and then
// the profile refresh, and the order counts. The review opens with its flag false and this app as
// its only id.
const LibraryClickRow kLibraryClickRows[] = {
    {.name = "SelectOpensTheDetails",
     .click = library_clicks::SelectApp{std::string(kId)},
     .selected = std::string(kId)},
    {.name = "SwitchStoresAndSendsTheConsent",
     .click = library_clicks::SetAutoUpdate{std::string(kId), true},
     .sent = {requests::SetAutoUpdate{std::string(kId), true}},
     .auto_update = true},
    {.name = "ActionSendsItsRequest",
     .click = library_clicks::Act{std::string(kId), backend::Request{requests::Install{std::string(kId)}}},
     .sent = {requests::Install{std::string(kId)}}},
    {.name = "RetryIsTheUsersOwnCheck",
     .click = library_clicks::Act{std::string(kId), effects::CheckNow{}},
     .sent = {requests::CheckUpdates{true}, requests::RefreshProfile{}}},
    {.name = "UpdateOpensTheReviewForThisAppAlone",
     .click = library_clicks::Act{std::string(kId), effects::OpenReview{}},
     .review = UpdateReviewRecord{{std::string(kId)}, false}},
    {.name = "MenuItemIsPerformed",
     .click = library_clicks::ChooseMenuItem{menu_actions::ToggleHidden{std::string(kId)}},
     .hidden = true},
    {.name = "TitleSortsTheTable",
     .click = library_clicks::SortBy{settings::SortKey::Name},
     .sort = settings::SortKey::Name},
};

class AppliedLibraryClick : public ::testing::TestWithParam<LibraryClickRow> {};

TEST_P(AppliedLibraryClick, DoesItsOneThing) {
  const LibraryClickRow& c = GetParam();
  // A fresh fixture for each row, so nothing is selected, sent or stored before the click.
  StateFixture fixture;
  apply_library_click(current_view(), fixture.app, fixture.context, c.click);
  EXPECT_EQ(fixture.app.selected_app, c.selected);
  EXPECT_EQ(fixture.host->transcript, c.sent);
  const UpdateReviewRecord* review = update_review_record(fixture.context);
  // Compares presence first, so a review that appears without being expected fails here; its
  // contents are compared only when both exist.
  EXPECT_EQ(review != nullptr, c.review.has_value());
  if (review != nullptr && c.review) {
    EXPECT_EQ(*review, *c.review);
  }
  const auto& consents = fixture.app.settings.vakro.auto_update_apps;
  const auto consent = consents.find(std::string(kId));
  // Turns a missing entry into an empty optional instead of reading it as false, so a click that
  // stores a needless false is noticed.
  EXPECT_EQ(consent == consents.end() ? std::nullopt : std::optional<bool>(consent->second), c.auto_update);
  EXPECT_EQ(fixture.app.settings.hidden.contains(std::string(kId)), c.hidden);
  EXPECT_EQ(fixture.app.settings.sort, c.sort);
}

// The cards a pass showed run their seen timers once it is drawn, and a
// running timer asks for the next pass.
TEST(AppliedLibraryPass, RunsTheShownCardsSeenTimersBeforeTheClick) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  app.settings.vakro.selected_navigation = "all";
  app.settings.vakro.seen_initialized = true;
  // The card must count as unseen for its timer to start. The key is the qualified one, the same
  // that the timer is looked up by below.
  app.settings.vakro.seen_apps.erase(text::qualified_app_key(kId));
  // One pass carries both a click and the cards it showed, so the order in which the two are
  // handled can be seen.
  const LibraryPass pass{library_clicks::SelectApp{std::string(kId)}, {{std::string(kId), true}}};
  // The context's clock is set by hand, so the timer doesn't depend on real time.
  fixture.context.time = 5.0;
  apply_library_pass(current_view(), app, fixture.context, pass);
  // Timed while nothing was selected: the click came after.
  EXPECT_TRUE(card_seen_times(fixture.context).contains(text::qualified_app_key(kId)));
  EXPECT_EQ(app.selected_app, std::optional<std::string>(std::string(kId)));
  // Exactly one repaint is asked for, at the timer's own interval. Without it an idle window might
  // not draw again to finish the timing.
  EXPECT_EQ(fixture.context.repaints, std::vector<double>{kSeenTimerRepaintSeconds});
}

INSTANTIATE_TEST_SUITE_P(Clicks, AppliedLibraryClick, ::testing::ValuesIn(kLibraryClickRows),
                         row_name<LibraryClickRow>);

}  // namespace
}  // namespace vakro::ui::state
