// Status and version texts under the channel rules of the built-in record.
#include "ui/state/status_texts.h"

#include <algorithm>
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/catalog_lookup.h"
#include "support/named_rows.h"
#include "support/state_fakes.h"
#include "ui/state/details_text.h"
#include "ui/state/menu_view.h"

namespace vakro::ui::state {
namespace {

using rows::PrintTo;
using rows::row_name;
using namespace testing;

constexpr std::optional<model::PlatformOs> kWindows = model::PlatformOs::Windows;
constexpr std::optional<model::PlatformOs> kNoPlatform;  // nothing can be installed here
constexpr model::PlatformArch kX64 = model::PlatformArch::X64;

enum class Offer { None, Failed, Unlisted, Release };
// None leaves the verdict unset, which is not the same as Fits: when unset, the machine's files
// decide, while Fits stands in for a matching file.
enum class Verdict { None, Fits, Blocked };

// The id has to be in the catalogue, since the lookup result is dereferenced at once. Marking the
// installed record as reported opens the gate that otherwise holds update_target_of at Checking.
AppRow row_for(std::string_view id) {
  AppRow row = fresh_app_row(*catalog::known_product(id));
  row.installed_reported = true;
  return row;
}

// A Photo row: installed at `installed` (none: not installed; "?": a version
// that did not read), offering `offer` at `latest` with one file.
AppRow photo_row(std::optional<std::string_view> installed, Offer offer, Verdict verdict,
                 std::string_view latest = "2.1.0") {
  AppRow row = row_for("daduded");
  // There are two levels of absence: no value leaves row.installed empty, while "?" fills it with
  // a record whose version is missing.
  if (installed) row.installed = installed_at(*installed == "?" ? std::nullopt : installed);
  switch (offer) {
    case Offer::None:
      break;
    case Offer::Failed:
      row.offer(backend::ReleaseError{"The channel could not be reached."}, state::testing::kTestMachine);
      break;
    case Offer::Unlisted:
      row.offer(backend::Unlisted{}, state::testing::kTestMachine);
      break;
    case Offer::Release:
      row.offer(release_of(latest), state::testing::kTestMachine);
      break;
  }
  if (verdict != Verdict::None) row.requirement_verdict = RequirementVerdict{{}, verdict == Verdict::Blocked};
  return row;
}

struct ChannelCase {
  std::string_view name;
  std::optional<std::string_view> installed;
  Offer offer;
  Verdict verdict;
  std::string_view latest;
  UpdateState state;
  std::string_view cell;
};

class ChannelRules : public ::testing::TestWithParam<ChannelCase> {};

// The state is found first and then handed to the cell text. The two are checked apart because a
// blocked build changes the cell but often not the state.
TEST_P(ChannelRules, StateAndStatusCell) {
  const ChannelCase& c = GetParam();
  const AppRow row = photo_row(c.installed, c.offer, c.verdict, c.latest);
  const UpdateState state = update_target_of(current_view(), row, true);
  EXPECT_EQ(state, c.state);
  EXPECT_EQ(app_activity_text(current_view(), row, state, true).text, c.cell);
}

using enum UpdateState;
// A blocking verdict puts "Build blocked" in the cell for a failed offer and a release alike, but
// an installed app keeps the state its versions give: 2.0.0 against 2.1.0 is still
// UpdateAvailable, and 2.1.0 against 2.1.0 still UpToDate. Without a verdict the same release
// counts as having no build here. If either version cannot be read, there is nothing to compare
// and the state falls back to InstalledUnknown.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelRules,
    ::testing::Values(
        ChannelCase{"NoneYet", std::nullopt, Offer::None, Verdict::None, "", Checking, "Checking…"},
        ChannelCase{"Failed", std::nullopt, Offer::Failed, Verdict::None, "", NotAvailable,
                    "Couldn't verify"},
        ChannelCase{"FailedBlocked", std::nullopt, Offer::Failed, Verdict::Blocked, "", NotAvailable,
                    "Build blocked"},
        ChannelCase{"Unlisted", std::nullopt, Offer::Unlisted, Verdict::None, "", ComingSoon, "Coming soon"},
        ChannelCase{"ReleaseWithBuild", std::nullopt, Offer::Release, Verdict::Fits, "2.1.0", Installable,
                    "Available to install"},
        ChannelCase{"ReleaseBlocked", std::nullopt, Offer::Release, Verdict::Blocked, "2.1.0", NotAvailable,
                    "Build blocked"},
        ChannelCase{"ReleaseWithoutBuild", std::nullopt, Offer::Release, Verdict::None, "2.1.0", ComingSoon,
                    "Coming soon"},
        ChannelCase{"InstalledNoneYet", "2.0.0", Offer::None, Verdict::None, "", InstalledUnknown,
                    "Installed"},
        ChannelCase{"InstalledUnlisted", "2.0.0", Offer::Unlisted, Verdict::None, "", InstalledUnknown,
                    "Installed"},
        ChannelCase{"InstalledFailed", "2.0.0", Offer::Failed, Verdict::None, "", InstalledUnknown,
                    "Installed"},
        ChannelCase{"InstalledFailedBlocked", "2.0.0", Offer::Failed, Verdict::Blocked, "", InstalledUnknown,
                    "Build blocked"},
        ChannelCase{"InstalledNewer", "2.0.0", Offer::Release, Verdict::Fits, "2.1.0", UpdateAvailable,
                    "Update available"},
        ChannelCase{"InstalledNotNewer", "2.1.0", Offer::Release, Verdict::Fits, "2.1.0", UpToDate,
                    "Installed · up to date"},
        ChannelCase{"InstalledVersionUnread", "?", Offer::Release, Verdict::Fits, "2.1.0", InstalledUnknown,
                    "Installed"},
        ChannelCase{"InstalledReleaseUnread", "2.0.0", Offer::Release, Verdict::Fits, "nightly",
                    InstalledUnknown, "Installed"},
        ChannelCase{"InstalledBlockedNewer", "2.0.0", Offer::Release, Verdict::Blocked, "2.1.0",
                    UpdateAvailable, "Build blocked"},
        ChannelCase{"InstalledBlockedNotNewer", "2.1.0", Offer::Release, Verdict::Blocked, "2.1.0", UpToDate,
                    "Build blocked"},
        ChannelCase{"InstalledWithoutBuild", "2.0.0", Offer::Release, Verdict::None, "2.1.0",
                    InstalledUnknown, "Installed"}),
    row_name<ChannelCase>);

// While installed_reported is false, the gated state is Checking whatever the channel says, so an
// app is not judged before its installed version is known. The cell waits less: a failed or
// blocked offer replaces "Checking…" at once.
TEST(UpdateTarget, BeforeTheInstalledRecordEveryCallerSeesChecking) {
  for (const auto& [offer, verdict, cell] : {std::tuple{Offer::Release, Verdict::Fits, "Checking…"},
                                             std::tuple{Offer::Failed, Verdict::None, "Couldn't verify"},
                                             std::tuple{Offer::Release, Verdict::Blocked, "Build blocked"}}) {
    AppRow row = photo_row("2.0.0", offer, verdict);
    row.installed_reported = false;
    EXPECT_EQ(update_target_of(current_view(), row, true), Checking);
    EXPECT_EQ(app_activity_text(current_view(), row, Checking, true).text, cell);
    // Without the gate the record counts at once.
    EXPECT_NE(update_target_of(current_view(), row, false), Checking);
  }
}

// An installed 2.0.0 is already past 2.0.0-rc.1, but the final release is an update for its own
// rc. The part after + is ignored here, so 2.0.0+b is no update for 2.0.0, although version_order
// ranks it higher.
TEST(UpdateTarget, BuildMetadataAndPreReleasesDoNotMakeAnUpdate) {
  struct Case {
    std::string_view installed;
    std::string_view latest;
    UpdateState state;
  };
  for (const Case& c :
       {Case{"2.0.0", "2.0.0-rc.1", UpToDate}, Case{"2.0.0+build.7", "2.0.1", UpdateAvailable},
        Case{"2.0.0", "2.0.0+b", UpToDate}, Case{"2.0.0-rc.1", "2.0.0", UpdateAvailable}}) {
    const AppRow row = photo_row(c.installed, Offer::Release, Verdict::Fits, c.latest);
    EXPECT_EQ(update_target_of(current_view(), row, true), c.state) << c.installed << " against " << c.latest;
  }
}

TEST(UpdateTarget, UnreadInstalledVersionShowsInstalledAndIsNeverUpdatable) {
  StateFixture fixture;
  AppRow& row = *fixture.app.find_row("daduded");
  row = photo_row("?", Offer::Release, Verdict::Fits, "9.0.0");
  EXPECT_EQ(update_target_of(current_view(), row, true), InstalledUnknown);
  EXPECT_EQ(app_activity_text(current_view(), row, InstalledUnknown, true).text, "Installed");
  EXPECT_EQ(app_status_line(current_view(), row), "9.0.0 · 1.0 KB · Installed");
  EXPECT_EQ(installed_version_label(row), "Installed");
  EXPECT_TRUE(updatable_app_ids(current_view(), fixture.app).empty());
}

TEST(PlatformRelease, PicksTheMachinesFileOrFollowsTheVerdict) {
  AppRow row = row_for("daduded");
  // The helper adds no files here and the test supplies its own. Linux comes first, so the
  // expected index 1 for Windows cannot come from simply taking the first file.
  catalog::Release release = release_of("2.1.0", 0);
  release.assets = {{"VakroPhoto-2.1.0-linux-x86_64.deb", 10, "", std::nullopt},
                    {"VakroPhoto-2.1.0-windows-x64.msi", 20, "", std::nullopt}};
  // The lambda holds the row by reference and picks again on each call, so it also sees the
  // verdicts set later. The processor stays x64; only the system varies.
  const auto on = [&row](std::optional<model::PlatformOs> os) {
    row.pick_builds({os, kX64});
    return platform_release(row);
  };
  row.offer(release, kTestMachine);
  EXPECT_EQ(on(kWindows), (PlatformRelease{true, 1}));
  EXPECT_EQ(on(model::PlatformOs::Linux), (PlatformRelease{true, 0}));
  EXPECT_FALSE(on(model::PlatformOs::MacOs).found);  // no macOS file
  EXPECT_FALSE(on(kNoPlatform).found);

  // With the platform unknown and no verdict, an app that is not installed is coming soon.
  EXPECT_EQ(update_target_of(current_view(), row, true), ComingSoon);

  row.requirement_verdict = RequirementVerdict{{}, true};
  // A verdict outranks the file names in both directions: a blocking one hides the Windows file
  // that matched before, and a fitting one reports a build even with no platform known.
  EXPECT_FALSE(on(kWindows).found);
  row.requirement_verdict = RequirementVerdict{{}, false};
  EXPECT_TRUE(on(kNoPlatform).found);

  // A release without files never has a build and is never blocked.
  row.offer(release_of("2.1.0", 0), kTestMachine);
  // Without files there is nothing the verdict could block, so even a blocking one gives
  // ComingSoon and not NotAvailable.
  row.requirement_verdict = RequirementVerdict{{}, true};
  EXPECT_FALSE(platform_release(row).found);
  EXPECT_FALSE(is_blocked(row));
  EXPECT_EQ(update_target_of(current_view(), row, true), ComingSoon);
}

TEST(PlatformRelease, ViewsShowTheKeptBuildAndPickNoOther) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  AppRow& row = *app.find_row("daduded");
  // The two files differ in size, 3 MB and 54 MB, so the text of each view tells which one it
  // used. A view that picked again for Linux would give index 0 and 3 MB.
  catalog::Release release = release_of("2.1.0", 0);
  release.assets = {
      {"VakroPhoto-2.1.0-linux-x86_64.AppImage", 3 * 1024 * 1024, "https://dl.example/linux", std::nullopt},
      {"VakroPhoto-2.1.0-windows-x64.msi", 54 * 1024 * 1024, "https://dl.example/windows", std::nullopt}};
  app.set_offer(row, release);

  // The machine facts changed behind the setter's back: the views still
  // show the build kept for Windows, so none of them picked again.
  app.platform_index = model::PlatformOs::Linux;
  EXPECT_EQ(platform_release(row), (PlatformRelease{true, 1}));
  EXPECT_EQ(platform_download_links(row),
            (std::vector<DownloadLink>{{"Installer (.msi) \u00B7 54 MB", "https://dl.example/windows"}}));
  const std::vector<ReleaseFact> facts =
      release_facts(current_view(), row, *catalog::product_details(row.id()));
  EXPECT_NE(std::ranges::find(facts, ReleaseFact{"Download", "54 MB"}), facts.end());
}

TEST(ActivityText, JobsAndKeptDownloadsComeBeforeTheState) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> installed;
    std::optional<InstallProgress> job;
    std::uint64_t download_state;
    std::string_view cell;
    StatusTone tone;
  };
  using namespace backend::progress;
  // The installed version selects the wording: "Downloading…" without one and "Updating…" with
  // one, and likewise for the two paused texts. Installing has no text of its own here, so the
  // cell falls through to the state, which is UpdateAvailable for 2.0.0 against the default 2.1.0.
  for (const Case& c : {
           Case{"download", std::nullopt, Downloading{1, 2}, 0, "Downloading…", StatusTone::Active},
           Case{"update download", "2.0.0", Downloading{1, 2}, 0, "Updating…", StatusTone::Active},
           Case{"reconnecting", std::nullopt, Reconnecting{1, 2}, 0, "Reconnecting…", StatusTone::Attention},
           Case{"paused update", "2.0.0", std::nullopt, 1, "Update paused", StatusTone::Attention},
           Case{"paused download", std::nullopt, std::nullopt, 1, "Download paused", StatusTone::Attention},
           Case{"installing", "2.0.0", Installing{}, 0, "Update available", StatusTone::Attention},
       }) {
    AppRow row = photo_row(c.installed, Offer::Release, Verdict::Fits);
    row.job_phase = c.job;
    row.download_state.state = c.download_state;
    const StatusText text =
        app_activity_text(current_view(), row, update_target_of(current_view(), row, true), true);
    EXPECT_EQ(text, (StatusText{std::string(c.cell), c.tone})) << c.name;
  }
  // A failed check reads "Couldn't verify" until a download starts.
  AppRow failed = photo_row(std::nullopt, Offer::Failed, Verdict::None);
  EXPECT_EQ(app_activity_text(current_view(), failed, NotAvailable, true).text, "Couldn't verify");
  failed.job_phase = Downloading{0, 10};
  EXPECT_EQ(app_activity_text(current_view(), failed, NotAvailable, true).text, "Downloading…");
}

TEST(StateText, InstallableReadsAvailableWhenAppsCannotBeInstalled) {
  // The flag says whether apps can be installed at all. It changes the words for Installable but
  // not the tone.
  EXPECT_EQ(update_state_text(Installable, true), (StatusText{"Available to install", StatusTone::Active}));
  EXPECT_EQ(update_state_text(Installable, false), (StatusText{"Available", StatusTone::Active}));
  EXPECT_EQ(update_state_text(NotAvailable, true), (StatusText{"Not available here", StatusTone::Quiet}));
}

struct VaultCase {
  std::string_view name;
  std::string_view latest;
  std::string_view notes;
  UpdateState state;
  bool vault_road;  // the update must be made inside the vault app
};

class VaultApp : public ::testing::TestWithParam<VaultCase> {};

TEST_P(VaultApp, InstallerVersionDecidesWhereTheUpdateIsMade) {
  const VaultCase& c = GetParam();
  StateFixture fixture;
  AppRow& row = *fixture.app.find_row("vuzidoz");
  row.installed_reported = true;
  row.installed = installed_at("2.0.0");
  row.offer(release_of(c.latest, 1, c.notes), state::testing::kTestMachine);
  row.requirement_verdict = RequirementVerdict{{}, false};

  const UpdateState state = update_target_of(current_view(), row, true);
  EXPECT_EQ(state, c.state);
  EXPECT_EQ(installer_version_of(current_view(), row), c.vault_road);
  // The vault road is asked about first, so its text wins even in the row whose state is UpToDate.
  const std::string_view cell = c.vault_road               ? "Update available — open Vakro Vault to update"
                                : state == UpdateAvailable ? "Update available"
                                                           : "Installed · up to date";
  EXPECT_EQ(app_activity_text(current_view(), row, state, true).text, cell);
  // A row on the vault road can be UpdateAvailable and still has to stay out of the list, since
  // the launcher does not make that update itself.
  const bool updatable = state == UpdateAvailable && !c.vault_road;
  EXPECT_EQ(updatable_app_ids(current_view(), fixture.app),
            updatable ? std::vector<std::string>{"vuzidoz"} : std::vector<std::string>{});
}

// The vault road applies when the release ranks above the installed 2.0.0 and the notes do not
// name a newer installer. 2.0.0+b ranks above 2.0.0 once its build part counts, so it takes the
// road although the state ignores that part. An installer_version of 210 is not text, "soon" is
// not a version and "2.0.0" is not above the installed one, so all three stay on the road. "2.1.0"
// is above it and gives a normal update. For a release of 2.0.0 the unreadable notes do not
// matter.
INSTANTIATE_TEST_SUITE_P(
    Table, VaultApp,
    ::testing::Values(
        VaultCase{"BuildOnlyNotesNotJson", "2.0.0+b", "release notes", UpToDate, true},
        VaultCase{"NotesNotJson", "2.1.0", "release notes", UpdateAvailable, true},
        VaultCase{"NotesAnArray", "2.1.0", R"(["2.1.0"])", UpdateAvailable, true},
        VaultCase{"NoInstallerVersion", "2.1.0", R"({"en":"Fixes"})", UpdateAvailable, true},
        VaultCase{"InstallerVersionNotText", "2.1.0", R"({"installer_version":210})", UpdateAvailable, true},
        VaultCase{"InstallerVersionUnread", "2.1.0", R"({"installer_version":"soon"})", UpdateAvailable,
                  true},
        VaultCase{"InstallerNotNewer", "2.1.0", R"({"installer_version":"2.0.0"})", UpdateAvailable, true},
        VaultCase{"InstallerNewer", "2.1.0", R"({"installer_version":"2.1.0"})", UpdateAvailable, false},
        VaultCase{"ReleaseNotNewer", "2.0.0", "release notes", UpToDate, false}),
    row_name<VaultCase>);

// A step from 2.0.0 to 2.1.0 without an installer version puts vuzidoz on the vault road. The
// Photo row makes the same step and stays off it, so the app itself is part of the rule.
TEST(InstallerVersion, OnlyTheSiblingCatalogueAppTakesTheVaultRoad) {
  AppRow row = photo_row("2.0.0", Offer::Release, Verdict::Fits, "2.1.0");
  EXPECT_FALSE(installer_version_of(current_view(), row));
}

TEST(StatusLine, LabelSizeOfTheFirstFileAndInstalledVersion) {
  AppRow row = photo_row("2.0.0", Offer::Release, Verdict::Fits, "2.1.0");
  // The label "2.1 beta" is the release title without the app name, and it differs from 2.1.0 to
  // show that the line prints labels, not versions. Two files still give 1.0 KB, so sizes are not
  // added up.
  row.offer(release_of("2.1.0", 2, "", "Vakro Photo 2.1 beta"), state::testing::kTestMachine);
  EXPECT_EQ(app_status_line(current_view(), row), "2.1 beta · 1.0 KB · Installed 2.0.0");
  EXPECT_EQ(app_version_text(current_view(), row, UpdateAvailable), app_status_line(current_view(), row));
  EXPECT_EQ(available_version_label(current_view(), row), "2.1 beta");
  EXPECT_EQ(installed_version_label(row), "2.0.0");

  // For an app that is not installed, a failed offer leaves nothing to print and the line is
  // empty. An unlisted app and one without an offer both read "Coming soon" instead.
  EXPECT_EQ(app_status_line(current_view(), photo_row(std::nullopt, Offer::Failed, Verdict::None)), "");
  EXPECT_EQ(app_status_line(current_view(), photo_row(std::nullopt, Offer::Unlisted, Verdict::None)),
            "Coming soon");
  EXPECT_EQ(app_status_line(current_view(), photo_row("1.0.0", Offer::None, Verdict::None)),
            "Coming soon · Installed 1.0.0");
  EXPECT_EQ(app_status_line(current_view(), photo_row(std::nullopt, Offer::Release, Verdict::Fits, "3.0.0")),
            "3.0.0 · 1.0 KB");
  EXPECT_EQ(available_version_label(current_view(), photo_row(std::nullopt, Offer::Unlisted, Verdict::None)),
            std::nullopt);
  EXPECT_EQ(installed_version_label(photo_row(std::nullopt, Offer::Unlisted, Verdict::None)), std::nullopt);
}

TEST(AvailabilityLabel, FirstRuleThatAppliesWins) {
  // The "x" would show up if the passed text were used; a blocked build gives its answer before
  // that.
  EXPECT_EQ(
      availability_label(current_view(), photo_row(std::nullopt, Offer::Release, Verdict::Blocked), "x"),
      "Build blocked");
  EXPECT_EQ(availability_label(current_view(), photo_row("2.0.0", Offer::Release, Verdict::Fits),
                               "Update available"),
            "Update available");
  AppRow without_files = photo_row(std::nullopt, Offer::None, Verdict::None);
  without_files.offer(release_of("2.1.0", 0), state::testing::kTestMachine);
  // The passed text is replaced here: a release exists but holds no file for this machine, which
  // says more than "Coming soon".
  EXPECT_EQ(availability_label(current_view(), without_files, "Coming soon"),
            "Not available for this platform");
  EXPECT_EQ(availability_label(current_view(), photo_row(std::nullopt, Offer::Release, Verdict::Fits),
                               "Available to install"),
            "Not installed");
  // An unlisted app meets none of the special rules, so the passed text comes back unchanged, as
  // it does for the installed app above.
  EXPECT_EQ(availability_label(current_view(), photo_row(std::nullopt, Offer::Unlisted, Verdict::None),
                               "Coming soon"),
            "Coming soon");
}

TEST(VersionOrder, TotalOrderWithBuildMetadata) {
  struct Case {
    std::string_view a;
    std::string_view b;
    std::strong_ordering order;
  };
  using std::strong_ordering;
  // Build parts count here, otherwise different versions would compare equal. Numeric parts
  // compare as numbers, 2 before 10, and rank before words, 1 before a; with equal numbers, fewer
  // leading zeros come first, 1 before 01. Words compare by character code, so B comes before a,
  // and the longer list wins after an equal start, a before a.b. The pre-release decides before
  // the build part, so rc.1+z stays below 1.0.0. 18446744073709551615 is 2^64 - 1, the largest
  // unsigned 64-bit number, and must be read without wrapping.
  for (const Case& c : {
           Case{"1.0.0", "1.0.0+a", strong_ordering::less},
           Case{"1.0.0+1", "1.0.0+a", strong_ordering::less},
           Case{"1.0.0+2", "1.0.0+10", strong_ordering::less},
           Case{"1.0.0+1", "1.0.0+01", strong_ordering::less},
           Case{"1.0.0+a", "1.0.0+a.b", strong_ordering::less},
           Case{"1.0.0+B", "1.0.0+a", strong_ordering::less},
           Case{"1.0.0-rc.1+z", "1.0.0", strong_ordering::less},
           Case{"1.0.0-rc.2", "1.0.0-rc.10", strong_ordering::less},
           Case{"1.2.0+a", "1.2.0+a", strong_ordering::equal},
           Case{"18446744073709551615.0.0", "1.0.0", strong_ordering::greater},
       }) {
    EXPECT_EQ(version_order(version(c.a), version(c.b)), c.order) << c.a << " against " << c.b;
    // Swapping the arguments must give the opposite answer. 0 <=> order turns less into greater
    // and leaves equal as it is.
    EXPECT_EQ(version_order(version(c.b), version(c.a)), 0 <=> c.order) << c.b << " against " << c.a;
  }
}

TEST(UpdatableIds, RowOrderWithoutBusyOrBlockedRowsAndNothingWithoutInstalls) {
  StateFixture fixture;
  // All four rows start out updatable. The two edits below then take out one row each, so each
  // exclusion is tested by itself.
  for (const std::string_view id : {"daduded", "raded", "zuzadov", "rududeda"}) {
    AppRow& row = *fixture.app.find_row(id);
    row.installed_reported = true;
    row.installed = installed_at("1.0.0");
    row.offer(release_of("2.0.0"), state::testing::kTestMachine);
    row.requirement_verdict = RequirementVerdict{{}, false};
  }
  fixture.app.find_row("zuzadov")->job_phase = backend::progress::Verifying{};
  fixture.app.find_row("rududeda")->requirement_verdict = RequirementVerdict{{}, true};
  EXPECT_EQ(updatable_app_ids(current_view(), fixture.app), (std::vector<std::string>{"daduded", "raded"}));

  std::size_t position = 0;
  // The position is moved past the row that was found, so repeated calls can walk through the
  // rows. Starting at 0, this call finds the first row and leaves 1.
  EXPECT_EQ(next_updatable_id(current_view(), fixture.app, position), "daduded");
  EXPECT_EQ(position, 1u);

  fixture.app.can_install = false;
  EXPECT_TRUE(updatable_app_ids(current_view(), fixture.app).empty());
}

}  // namespace
}  // namespace vakro::ui::state
