// Applying backend events. Cases that apply catalogues rely on CTest running
// each case in a process of its own.
#include "ui/state/apply_event.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/log.h"
#include "catalog/brand.h"
#include "catalog/builtin_catalog.h"
#include "catalog/catalog_lookup.h"
#include "catalog/repository_product_fixture.h"
#include "catalog/runtime_catalog.h"
#include "probe/profile.h"
#include "settings/repository_list.h"
#include "support/named_rows.h"
#include "support/state_fakes.h"
#include "ui/state/poll.h"
#include "ui/state/status_texts.h"

namespace vakro::ui::state {
namespace {

using rows::PrintTo;
using rows::row_name;
using namespace testing;
namespace progress = backend::progress;

// Events under this id concern the launcher itself: their stage is kept in launcher_operation, not
// in a row of apps.
constexpr std::string_view kLauncher = "vezuzorari";

// --- Job outcomes -----------------------------------------------------------

struct OutcomeCase {
  std::string_view name;
  std::string_view id;
  // The stage the job had reached when its outcome came; empty when no job was known. It decides
  // what a bare "cancelled" is said to have cancelled.
  std::optional<InstallProgress> stage_before;
  // Copied to the product's row before the outcome; the launcher's case does not use it.
  bool download_kept;
  bool failed;
  std::string_view text;
  // The time is when the toast ends: 10 + 4.5 = 14.5 for an ordinary one, 10 + 8 = 18 for an
  // error. Empty when the outcome is to show nothing.
  std::optional<Toast> toast;  // at input time 10
};

class JobOutcomes : public ::testing::TestWithParam<OutcomeCase> {};

// Puts the job at its earlier stage, applies the outcome, then checks the three things an outcome
// touches: the toast, the stage and the waiting elevation prompts.
TEST_P(JobOutcomes, ToastByTheOperationAndItsMessage) {
  const OutcomeCase& c = GetParam();
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  if (c.id == kLauncher) {
    app.launcher_operation = c.stage_before;
  } else {
    app.find_row(c.id)->job_phase = c.stage_before;
    app.find_row(c.id)->download_kept = c.download_kept;
  }
  // One prompt belongs to the finished job and one to another product, so that the check below can
  // tell removing the job's own prompt from clearing the list.
  app.elevation_prompts = {{std::string(c.id), backend::ElevationReason::Uninstall},
                           {"raded", backend::ElevationReason::Uninstall}};

  // True comes back for every row of the table, the paused one included, although that one shows
  // no toast.
  EXPECT_TRUE(fixture.apply(events::JobOutcome{c.failed, std::string(c.text), std::string(c.id), true}));

  EXPECT_EQ(app.toasts, c.toast ? std::vector<Toast>{*c.toast} : std::vector<Toast>{});
  // Whatever the outcome, the job is over: a paused or failed one must not leave its old stage
  // behind, or the row would go on looking busy.
  EXPECT_EQ(stage_of(c.id == kLauncher ? app.launcher_operation : app.find_row(c.id)->job_phase),
            JobStage::Idle);
  EXPECT_EQ(app.elevation_prompts,
            (std::vector<ElevationPrompt>{{"raded", backend::ElevationReason::Uninstall}}));
}

// A plain "cancelled" is worded by the stage before it: Removing and Waiting give an uninstall,
// Downloading or no job a download. The launcher's id goes before the stage, so its Removing still
// reads as an update. Cancellations arrive with failed set, yet their toasts are not errors; other
// failures show their message as it came, for the longer time.
INSTANTIATE_TEST_SUITE_P(
    Table, JobOutcomes,
    ::testing::Values(
        OutcomeCase{"CancelledWhileRemoving", "daduded", progress::Removing{}, false, true, "cancelled",
                    Toast{"Uninstall cancelled", 14.5, false}},
        OutcomeCase{"CancelledWhileWaiting", "daduded", progress::Waiting{}, false, true, "cancelled",
                    Toast{"Uninstall cancelled", 14.5, false}},
        OutcomeCase{"CancelledWhileDownloading", "daduded", progress::Downloading{5, 10}, false, true,
                    "cancelled", Toast{"Download cancelled", 14.5, false}},
        OutcomeCase{"CancelledWithoutJob", "daduded", std::nullopt, false, true, "cancelled",
                    Toast{"Download cancelled", 14.5, false}},
        OutcomeCase{"LauncherCancelled", kLauncher, progress::Removing{}, false, true, "cancelled",
                    Toast{"Update cancelled", 14.5, false}},
        OutcomeCase{"InstallCancelledDownloadKept", "daduded", progress::AwaitingApproval{}, true, true,
                    "install cancelled",
                    Toast{"Install cancelled. The download is kept for the next try.", 14.5, false}},
        OutcomeCase{"InstallCancelled", "daduded", progress::Installing{}, false, true, "install cancelled",
                    Toast{"Install cancelled", 14.5, false}},
        OutcomeCase{"Paused", "daduded", progress::Downloading{5, 10}, false, true, "paused", std::nullopt},
        OutcomeCase{"ApprovalRefused", "daduded", progress::AwaitingApproval{}, false, true,
                    "Administrator approval was not given",
                    Toast{"Administrator approval was not given", 18.0, true}},
        OutcomeCase{"OtherFailure", "daduded", progress::Installing{}, false, true, "Disk full / القرص ممتلئ",
                    Toast{"Disk full / القرص ممتلئ", 18.0, true}},
        OutcomeCase{"Success", "daduded", progress::Installing{}, false, false, "Vakro Photo updated to 2.1",
                    Toast{"Vakro Photo updated to 2.1", 14.5, false}}),
    row_name<OutcomeCase>);

// --- Administrator approval -------------------------------------------------

TEST(JobProgress, ApprovalIsAnnouncedOncePerStretchOfWaiting) {
  StateFixture fixture;
  // Has to be in place before the first event, or the log line checked below would be missed.
  log::Capture capture;
  const events::JobProgress approval{"daduded",
                                     progress::AwaitingApproval{backend::ElevationReason::PerUserFailed}};
  EXPECT_FALSE(fixture.apply(approval));
  // The row already stands at AwaitingApproval, so the repeated event adds no toast, no window
  // request and no second announcement.
  EXPECT_FALSE(fixture.apply(approval));

  ASSERT_EQ(fixture.app.toasts.size(), 1u);
  // The wording follows the reason in the event: PerUserFailed explains why approval is needed
  // after an install for one user was tried.
  EXPECT_EQ(
      fixture.app.toasts[0].text,
      "Installing for you only did not work, so Windows asks for administrator approval to install for all "
      "users. Approve the prompt, or press Cancel.");
  EXPECT_FALSE(fixture.app.toasts[0].is_error);
  // The order matters to the check: the window is made visible, then unminimised, then given the
  // focus.
  EXPECT_EQ(fixture.context.window_requests, (std::vector<std::string>{"visible", "unminimised", "focus"}));
  EXPECT_TRUE(
      capture.contains(log::Level::Info, kLogTarget,
                       "daduded: waiting for administrator approval (PerUserFailed); showing the window"));
  EXPECT_EQ(stage_of(fixture.app.find_row("daduded")->job_phase), JobStage::AwaitingApproval);

  // Leaving AwaitingApproval ends the stretch, so the approval that follows is a new one and is
  // announced again.
  fixture.apply(events::JobProgress{"daduded", progress::Installing{}});
  fixture.apply(approval);
  EXPECT_EQ(fixture.app.toasts.size(), 2u);
  // Two announcements of three window requests each.
  EXPECT_EQ(fixture.context.window_requests.size(), 6u);
}

TEST(JobProgress, TheLaunchersOwnJobClosesItsUpdateDialog) {
  StateFixture fixture;
  // The dialog offers the very update that now starts, so it has to go once progress for the
  // launcher's id arrives.
  fixture.app.open_dialog = dialogs::LauncherUpdate{release_of("0.5.0")};
  fixture.apply(events::JobProgress{std::string(kLauncher), progress::Downloading{1, 2}});
  // The progress went to launcher_operation, the launcher having no row among the apps.
  EXPECT_EQ(stage_of(fixture.app.launcher_operation), JobStage::Downloading);
  EXPECT_FALSE(fixture.app.open_dialog.has_value());
}

// --- Machine report ---------------------------------------------------------

TEST(MachineProfile, OnlyBlanksMayFollowTheReport) {
  StateFixture fixture;
  probe::Profile first;
  first.ram_mb = 8192;
  const std::string json = probe::profile_to_json(first);

  // Line ends, tabs and spaces after the closing brace are let through, as a program's printed
  // output may end in them.
  fixture.apply(events::MachineProfile{json + "\r\n\t "});
  ASSERT_TRUE(fixture.app.machine_profile.has_value());
  EXPECT_EQ(fixture.app.machine_profile->ram_mb, 8192u);

  probe::Profile second = first;
  // A value different from the first report's, so that a bad report taken by mistake would show in
  // the check below.
  second.ram_mb = 1;
  // A complete report followed by a stray letter is refused just like one that breaks off: a
  // parser that stopped at the closing brace would wrongly accept the first.
  for (const std::string& bad : {probe::profile_to_json(second) + "x", std::string("{"), std::string()}) {
    fixture.apply(events::MachineProfile{bad});
  }
  // A refused report leaves the last good one in place.
  EXPECT_EQ(fixture.app.machine_profile->ram_mb, 8192u);
  // One toast for each refused report; equal texts are not merged.
  ASSERT_EQ(fixture.app.toasts.size(), 3u);
  EXPECT_EQ(fixture.app.toasts[0], (Toast{"The computer report could not be read.", 18.0, true}));
}

// --- Catalogue results ------------------------------------------------------

std::vector<feed::RepositoryProduct> builtin_without(std::string_view id) {
  std::vector<feed::RepositoryProduct> products = catalog::builtin_catalog_products();
  // Removal keeps the order of the remaining products, which matters because rows are later
  // compared with the brand position by position.
  std::erase_if(products, [id](const feed::RepositoryProduct& product) { return product.id == id; });
  return products;
}

// Gives the list as a successful check would return it: status, count, time and name are new,
// while id, url and key stay, so that each entry can still be matched with the one in the
// settings.
std::vector<model::RepositoryConfig> refreshed(std::vector<model::RepositoryConfig> repositories) {
  for (model::RepositoryConfig& repository : repositories) {
    repository.status = model::RepositoryStatus::Ok;
    repository.product_count = 15;
    repository.last_refresh = 1'700'000'000;
    repository.name.en = "Refreshed " + repository.id;
  }
  return repositories;
}

TEST(CatalogRefreshed, DroppedProductLosesItsRowAndKeptOnesKeepTheirState) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  // Every field set here is something the catalogue does not carry, so a row rebuilt from the
  // catalogue alone would lose it.
  AppRow& photo = *app.find_row("daduded");
  photo.installed = installed_at("1.0.0");
  photo.installed_reported = true;
  photo.job_phase = progress::Downloading{1, 2};
  photo.rollback_available = true;
  photo.download_kept = true;
  const std::size_t before = app.apps.size();

  // No added ids are given, which is why no toast may appear at the end.
  EXPECT_TRUE(fixture.apply(
      events::CatalogRefreshed{refreshed(app.settings.vakro.repositories), builtin_without("rorevi"), {}}));

  EXPECT_EQ(app.apps.size(), before - 1);
  EXPECT_EQ(app.find_row("rorevi"), nullptr);
  const catalog::Brand& brand = catalog::current_brand();
  // Rows and brand products run in parallel, and each row points into the brand now in force. A
  // pointer left from the brand before would be stale even if its id were right.
  ASSERT_EQ(app.apps.size(), brand.products.size());
  for (std::size_t i = 0; i < app.apps.size(); ++i) EXPECT_EQ(app.apps[i].product, &brand.products[i]);
  // Looked up afresh: the row list has changed, and the earlier reference may no longer name this
  // row.
  const AppRow& kept = *app.find_row("daduded");
  EXPECT_EQ(kept.installed, installed_at("1.0.0"));
  EXPECT_TRUE(kept.installed_reported);
  EXPECT_EQ(stage_of(kept.job_phase), JobStage::Downloading);
  EXPECT_TRUE(kept.rollback_available);
  EXPECT_TRUE(kept.download_kept);
  // The check's findings are carried into the settings as well, not just into the rows.
  const model::RepositoryConfig& core = app.settings.vakro.repositories.front();
  EXPECT_EQ(core.status, model::RepositoryStatus::Ok);
  EXPECT_EQ(core.product_count, 15u);
  EXPECT_EQ(core.name.en, "Refreshed vakro");
  EXPECT_TRUE(app.toasts.empty());
}

TEST(CatalogRefreshed, NewAppsAreAnnouncedByName) {
  StateFixture fixture;
  const auto repositories = fixture.app.settings.vakro.repositories;
  // The catalogue itself does not change here: the announcement follows the list of added ids.
  // "raded" is shown by its display name, while "nope", which no product has, falls back to the
  // id.
  fixture.apply(
      events::CatalogRefreshed{repositories, catalog::builtin_catalog_products(), {"raded", "nope"}});
  fixture.apply(events::CatalogRefreshed{repositories, catalog::builtin_catalog_products(), {"raded"}});
  // The newer toast is appended after the older, and the noun follows the count: 2 apps, 1 app.
  EXPECT_EQ(fixture.app.toasts, (std::vector<Toast>{{"2 new apps: Vakro PDF, nope", 14.5, false},
                                                    {"1 new app: Vakro PDF", 14.5, false}}));
}

// The result of a check that ran with the unsigned test channel allowed
// raises the warning; one without leaves it as it was.
TEST(CatalogRefreshed, AnUnsignedChannelInUseRaisesTheWarningAndNothingLowersIt) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  // Set outright so that the first result, which also says false, is seen to change nothing.
  app.allow_unsigned = false;
  const auto repositories = app.settings.vakro.repositories;
  // The results differ in the flag alone; the repositories and products are the same each time.
  const auto result = [&](bool allow_unsigned) {
    return events::CatalogRefreshed{.repositories = repositories,
                                    .products = catalog::builtin_catalog_products(),
                                    .added_product_ids = {},
                                    .allow_unsigned = allow_unsigned};
  };
  ASSERT_TRUE(fixture.apply(result(false)));
  EXPECT_FALSE(app.allow_unsigned);
  ASSERT_TRUE(fixture.apply(result(true)));
  EXPECT_TRUE(app.allow_unsigned);
  // A later check without the unsigned channel does not undo the warning: once raised, the flag
  // stays up through the results that follow.
  ASSERT_TRUE(fixture.apply(result(false)));
  EXPECT_TRUE(app.allow_unsigned);
}

TEST(CatalogRefreshed, StaleRepositoryListFollowsTheCatalogueInForce) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  // A copy from before the user's addition: this is the list the check worked with, one entry
  // shorter than the settings by the time its result arrives.
  const std::vector<model::RepositoryConfig> checked = app.settings.vakro.repositories;
  model::RepositoryConfig added;
  added.id = "extra";
  added.url = "https://r.example/repository.json";
  added.public_key = "key";
  app.settings.vakro.repositories.push_back(added);  // the user added it while the check ran
  // Marks the longer list as sent already, so that a send in the next poll could come only from
  // the handling of the stale result.
  fixture.context.put(kSentRepositoriesId, sent_repositories(app.settings.vakro.repositories));

  // The backend put its catalogue in force before it posted the result.
  std::vector<feed::RepositoryProduct> in_force = catalog::builtin_catalog_products();
  in_force.push_back(catalog::fixture::repository_product("kelmo"));
  // From here the brand has both "kelmo" and "raded", while the result posted below lacks "raded";
  // the rows have to side with the brand.
  ASSERT_TRUE(catalog::apply_repository_catalog(in_force).has_value());

  // Not applied by the window: another list in the result changes nothing in
  // force. The check's findings for the new product come in the same batch.
  fixture.poll({events::CatalogRefreshed{refreshed(checked), builtin_without("raded"), {"kelmo"}},
                installed_event("kelmo", "1.0.0"), status_event("kelmo", release_of("1.1.0"))});
  EXPECT_TRUE(fixture.host->sent<requests::SetRepositories>().empty());  // the list was sent already

  // Still known, although the result's product list left it out.
  EXPECT_NE(catalog::known_product("raded"), nullptr);
  // The row has to exist before the next two events of the batch are applied, or its installed
  // version and release would be dropped as those of an unknown id.
  ASSERT_NE(app.find_row("kelmo"), nullptr);
  EXPECT_TRUE(app.find_row("kelmo")->installed_reported);
  EXPECT_EQ(app.find_row("kelmo")->installed, installed_at("1.0.0"));
  ASSERT_NE(app.find_row("kelmo")->release(), nullptr);
  EXPECT_EQ(app.find_row("kelmo")->release()->version, version("1.1.0"));
  EXPECT_EQ(app.apps.size(), catalog::current_brand().products.size());
  // The stale result erases the record of what was sent, which makes the next poll send the list
  // again.
  EXPECT_FALSE(fixture.context.holds(kSentRepositoriesId));
  // Findings are merged into the current list, so the checked repository gets its new status and
  // the one added meanwhile survives.
  ASSERT_EQ(app.settings.vakro.repositories.size(), 2u);
  EXPECT_EQ(app.settings.vakro.repositories[0].status, model::RepositoryStatus::Ok);
  EXPECT_EQ(app.settings.vakro.repositories[1].id, "extra");
  EXPECT_EQ(app.toasts.size(), 1u);

  // The next poll sends the current list.
  fixture.poll();
  const auto sent = fixture.host->sent<requests::SetRepositories>();
  // None was sent in the first poll, so this single request belongs to the second, and it carries
  // both repositories.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].repositories.size(), 2u);
}

TEST(CatalogRefreshed, RefusedCatalogueKeepsTheRowsAndShowsWhy) {
  StateFixture fixture;
  std::vector<feed::RepositoryProduct> too_many;
  // The bound is inclusive, so the list holds one product more than the limit allows.
  for (std::size_t i = 0; i <= catalog::kMaxCatalogProducts; ++i)
    too_many.push_back(catalog::fixture::repository_product(fmt::format("p{}", i)));
  // A copy to compare with, since the apps themselves are what the event might change.
  const std::vector<AppRow> rows = fixture.app.apps;

  // False here, against true for a catalogue that is taken up.
  EXPECT_FALSE(
      fixture.apply(events::CatalogRefreshed{fixture.app.settings.vakro.repositories, too_many, {"p1"}}));

  ASSERT_EQ(fixture.app.apps.size(), rows.size());
  // The same pointer, not just an equal product: the brand was not replaced, so the rows still
  // point into it.
  EXPECT_EQ(fixture.app.apps.front().product, rows.front().product);
  ASSERT_EQ(fixture.app.toasts.size(), 1u);
  EXPECT_TRUE(fixture.app.toasts[0].is_error);
  // Only the start is compared, as the rest of the message may carry details.
  EXPECT_TRUE(fixture.app.toasts[0].text.starts_with("Repository catalog limit reached"));
}

// --- Adding a repository ----------------------------------------------------

model::RepositoryConfig verified(std::string url, std::string key) {
  // The id and the count are the same for every answer built here, so answers differ only in the
  // url and key given.
  model::RepositoryConfig repository;
  repository.id = "extra";
  repository.url = std::move(url);
  repository.public_key = std::move(key);
  repository.product_count = 3;
  return repository;
}

TEST(RepositoryAdded, FillsOnlyThePageThatWaitsForThatAnswer) {
  StateFixture fixture;
  const std::string url = "https://r.example/repository.json";
  const std::string key = "QUJD";

  // No page waits: nothing is created.
  fixture.apply(events::RepositoryAdded{verified(url, key)});
  // An answer nobody waits for must not bring a page's state into being.
  EXPECT_FALSE(fixture.context.holds(kAddRepositoryId));

  // Blanks around a pasted url and key are stripped before sending. The answer is matched with
  // what was sent, so the stripped form also has to be the one remembered.
  send_add_repository(current_view(), fixture.app, fixture.context, "  " + url + "\n", "\t" + key + " ");
  EXPECT_EQ(fixture.host->sent<requests::AddRepository>(),
            (std::vector<requests::AddRepository>{{url, key}}));
  // Read again after each of the events below, which change the stored state in place.
  const auto* page = fixture.context.get<AddRepositoryState>(kAddRepositoryId);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->waiting);

  // The answer to an earlier, cancelled request for another repository.
  fixture.apply(events::RepositoryAdded{verified("https://old.example/repository.json", key)});
  // That answer has the same id and key and differs in its url alone, so the url is enough to turn
  // it away and the page goes on waiting.
  EXPECT_TRUE(page->waiting);
  EXPECT_FALSE(page->result.has_value());

  // The url matches this time: the wait ends and the repository is held as the page's result.
  fixture.apply(events::RepositoryAdded{verified(url, key)});
  EXPECT_FALSE(page->waiting);
  EXPECT_EQ(page->result, verified(url, key));
  EXPECT_FALSE(page->error.has_value());

  // A late duplicate of the answer changes nothing once the page stopped waiting.
  fixture.apply(events::RepositoryAdded{std::unexpected("Repository already configured")});
  EXPECT_EQ(page->result, verified(url, key));

  // Sending again sets the page waiting, so the very error ignored a moment ago is now taken. An
  // error names no repository; the waiting alone decides.
  send_add_repository(current_view(), fixture.app, fixture.context, url, key);
  fixture.apply(events::RepositoryAdded{std::unexpected("Repository already configured")});
  EXPECT_FALSE(page->waiting);
  EXPECT_EQ(page->error, "Repository already configured");
  // The result of the earlier request is gone, so the page never holds both a result and an error
  // here.
  EXPECT_FALSE(page->result.has_value());
}

// --- The kept build ---------------------------------------------------------

// A Photo release with one file per name, each at a size of 10.
catalog::Release photo_files(std::string_view version, std::vector<std::string> names) {
  catalog::Release release = release_of(version, 0);
  // Files are appended in the order given, so an index in the results below is a position in this
  // list.
  for (std::string& name : names) release.assets.push_back({std::move(name), 10, "", std::nullopt});
  return release;
}

TEST(KeptBuild, FollowsTheOfferTheCatalogueRowAndTheMachine) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  // Finds the row at each call, because a catalogue refresh may move or replace it.
  const auto photo = [&app] { return platform_release(*app.find_row("daduded")); };

  fixture.apply(
      events::ProductStatus{photo_files("2.0.0", {"VakroPhoto-2.0.0-windows-x64.msi"}), "daduded", 1});
  // Found, at index 0: the release has just the one file.
  EXPECT_EQ(photo(), (PlatformRelease{true, 0}));
  fixture.apply(events::ProductStatus{
      photo_files("2.1.0", {"VakroPhoto-2.1.0-linux-x86_64.deb", "VakroPhoto-2.1.0-windows-x64.msi"}),
      "daduded", 1});
  // The Linux package now comes first, so the Windows file has moved to index 1. An index kept
  // from the earlier offer would point at the wrong file.
  EXPECT_EQ(photo(), (PlatformRelease{true, 1}));

  // Changing the machine picks again from the release already held, with no new status event: the
  // same two files now give index 0.
  app.set_build_machine({model::PlatformOs::Linux, model::PlatformArch::X64});
  EXPECT_EQ(photo(), (PlatformRelease{true, 0}));
  app.set_build_machine({model::PlatformOs::MacOs, model::PlatformArch::Arm64});
  // Neither file is for this system, so nothing is found, although the release itself stays.
  EXPECT_FALSE(photo().found);
  app.set_build_machine({model::PlatformOs::Windows, model::PlatformArch::X64});
  // Back on Windows the earlier answer returns, so the failed pick lost nothing.
  EXPECT_EQ(photo(), (PlatformRelease{true, 1}));

  // A row whose catalogue entry knew the app by another name finds no file
  // until the catalogue in force names it again.
  catalog::KnownProduct renamed = *app.find_row("daduded")->product;
  renamed.install_names = {"VakroPicture"};
  app.find_row("daduded")->product = &renamed;
  // Needed by hand: setting the product does not itself choose the file again.
  app.find_row("daduded")->pick_builds(app.build_machine());
  ASSERT_FALSE(photo().found);
  EXPECT_TRUE(fixture.apply(
      events::CatalogRefreshed{refreshed(app.settings.vakro.repositories), builtin_without("rorevi"), {}}));
  // The refresh both renewed the product pointer and picked again, using the release the row had
  // kept.
  EXPECT_EQ(photo(), (PlatformRelease{true, 1}));
}

// --- The launcher's own update ----------------------------------------------

TEST(LauncherOffer, OpensTheDialogOnlyForANewVersion) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  const events::LauncherUpdateState offer{release_of("0.5.0")};
  // The first offer differs from the none held before, so it is stored and the dialog opens.
  EXPECT_TRUE(fixture.apply(offer));
  ASSERT_TRUE(app.open_dialog.has_value());
  EXPECT_TRUE(std::holds_alternative<dialogs::LauncherUpdate>(*app.open_dialog));

  // Stands for the user closing the dialog; the offer itself stays held.
  app.open_dialog.reset();
  // An equal offer, as a repeated check brings, returns false and does not bother the user with
  // the dialog again.
  EXPECT_FALSE(fixture.apply(offer));
  EXPECT_FALSE(app.open_dialog.has_value());

  // A build-metadata difference is a different offer.
  EXPECT_TRUE(fixture.apply(events::LauncherUpdateState{release_of("0.5.0+2")}));
  // "0.5.0+2" has the same precedence as "0.5.0" in semantic versioning, so the comparison has to
  // look at more than precedence.
  EXPECT_TRUE(app.open_dialog.has_value());
}

TEST(LauncherOffer, AutomaticUpdatesInPlaceLeaveItToTheQueue) {
  settings::Settings automatic = settings::default_settings();
  // The only setting changed from the defaults.
  automatic.auto_update = true;
  StateFixture fixture(automatic, {"Show in Explorer", true, true});
  // The offer is still taken, as the true shows; just the dialog is held back.
  EXPECT_TRUE(fixture.apply(events::LauncherUpdateState{release_of("0.5.0")}));
  EXPECT_FALSE(fixture.app.open_dialog.has_value());

  // Nor does an offer open it over another dialog or while the launcher updates.
  StateFixture busy;
  // A job of the launcher's own is under way, so offering its update would ask for something
  // already happening.
  busy.app.launcher_operation = progress::Waiting{};
  EXPECT_TRUE(busy.apply(events::LauncherUpdateState{release_of("0.5.0")}));
  EXPECT_FALSE(busy.app.open_dialog.has_value());
}

TEST(LauncherOffer, WithdrawalClosesTheDialogAndShowsItsTextOnlyWhenOneWasHeld) {
  StateFixture fixture;
  // No offer is held, so there is nothing to withdraw, and a failed check stays silent.
  EXPECT_FALSE(fixture.apply(events::LauncherUpdateCleared{"The channel could not be reached."}));
  EXPECT_TRUE(fixture.app.toasts.empty());

  // Opens the dialog too, which the withdrawal then has to close.
  fixture.apply(events::LauncherUpdateState{release_of("0.5.0")});
  EXPECT_TRUE(fixture.apply(events::LauncherUpdateCleared{"The channel could not be reached."}));
  EXPECT_FALSE(fixture.app.launcher_update.has_value());
  EXPECT_FALSE(fixture.app.open_dialog.has_value());
  // A withdrawal's text counts as an error: 10 + 8 = 18.
  EXPECT_EQ(fixture.app.toasts, (std::vector<Toast>{{"The channel could not be reached.", 18.0, true}}));

  // The same version as before counts as new again, because the withdrawal cleared the one it
  // would have been compared with.
  fixture.apply(events::LauncherUpdateState{release_of("0.5.0")});
  EXPECT_TRUE(fixture.apply(events::LauncherUpdateCleared{""}));
  EXPECT_EQ(fixture.app.toasts.size(), 1u);
}

// --- Row events and the rest ------------------------------------------------

TEST(RowEvents, EachSetsItsFieldAndUnknownIdsAreDropped) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  const std::size_t rows = app.apps.size();
  // The event returns true even though no row has this id; the unchanged row count shows that it
  // was dropped.
  EXPECT_TRUE(fixture.apply(status_event("nope", backend::Unlisted{})));
  EXPECT_TRUE(fixture.apply(installed_event("nope", "1.0.0")));
  EXPECT_EQ(app.apps.size(), rows);

  EXPECT_TRUE(fixture.apply(events::ProductStatus{release_of("2.0.0"), "daduded", 1}));
  EXPECT_TRUE(fixture.apply(verdict_event("daduded", true)));
  EXPECT_TRUE(fixture.apply(events::RollbackAvailability{"daduded", true}));
  // Download details return false, unlike the status, verdict, rollback and installed events
  // around them, but they are stored all the same.
  EXPECT_FALSE(fixture.apply(events::PartialDownload{events::DownloadBytes{5, 10}, "daduded"}));
  EXPECT_FALSE(fixture.apply(events::DownloadReady{"daduded", true}));
  // An empty version is a report too: the app is known not to be installed.
  EXPECT_TRUE(fixture.apply(events::InstalledState{"daduded", std::nullopt}));
  // A reference kept through the events below, which works because they change the row in place.
  const AppRow& row = *app.find_row("daduded");
  ASSERT_NE(row.release(), nullptr);
  EXPECT_EQ(row.release_source, ReleaseSource::ReleasePage);
  EXPECT_EQ(row.requirement_verdict, (RequirementVerdict{{{"Needs more memory", "يحتاج ذاكرة أكبر"}}, true}));
  EXPECT_TRUE(row.rollback_available);
  EXPECT_EQ(row.download_state, (DownloadState{1, 5, 10}));
  EXPECT_TRUE(row.download_kept);
  // Set while installed is empty, which tells "not installed" from "not yet reported".
  EXPECT_TRUE(row.installed_reported);
  EXPECT_FALSE(row.installed.has_value());

  // On the signed-channel road a failed check replaces the release.
  fixture.apply(status_event("daduded", backend::ReleaseError{"offline"}));
  EXPECT_EQ(row.release(), nullptr);
  // An empty byte count means no partial download is left, and the row's download state returns to
  // its default.
  fixture.apply(events::PartialDownload{std::nullopt, "daduded"});
  EXPECT_EQ(row.download_state, DownloadState{});
}

TEST(OtherEvents, NoticesConsentsCacheScreenshotsAndChecks) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  // A notice that holds a number instead of a text shows no toast.
  EXPECT_FALSE(fixture.apply(events::Notice{std::uint64_t{3}}));
  EXPECT_TRUE(app.toasts.empty());
  fixture.apply(events::Notice{std::string("Update all failed")});
  EXPECT_EQ(app.toasts, (std::vector<Toast>{{"Update all failed", 18.0, true}}));

  // The consent is kept per app in the settings, under the product's id.
  fixture.apply(events::AutoUpdateConsent{"raded", true});
  EXPECT_EQ(app.settings.vakro.auto_update_apps, (std::map<std::string, bool>{{"raded", true}}));

  // Moved on only after the toast above was compared, as toast times count from the same clock.
  // The cache record below takes this time as its stamp.
  fixture.context.time = 42.0;
  const events::DownloadCacheState cache{"C:\\Downloads", std::nullopt, 1024, false};
  fixture.apply(cache);
  const auto* record = fixture.context.get<DownloadCacheRecord>(kDownloadCacheStateId);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(*record, (DownloadCacheRecord{cache, 42.0}));

  // Keyed by product and picture together. This one is already loading and gets replaced; "second"
  // has no entry yet, and its failure creates one.
  app.screenshots[{"daduded", "main"}] = screenshots::Loading{};
  EXPECT_TRUE(fixture.apply(events::Screenshot{std::vector<std::uint8_t>{1, 2, 3}, "daduded", "main"}));
  fixture.apply(events::Screenshot{std::unexpected("HTTPS isn't available"), "daduded", "second"});
  const auto* loaded = std::get_if<screenshots::Loaded>(&app.screenshots.at({"daduded", "main"}));
  ASSERT_NE(loaded, nullptr);
  // The bytes are reached through a pointer, so it is their contents that are compared.
  EXPECT_EQ(*loaded->bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  // A failed picture keeps its message, so the page can say why there is none.
  EXPECT_EQ(std::get<screenshots::Failed>(app.screenshots.at({"daduded", "second"})).text,
            "HTTPS isn't available");

  EXPECT_FALSE(fixture.apply(events::CheckStarted{}));
  EXPECT_TRUE(app.check_running);
  // The first number ends up in rate_limited_until and the second in last_check. They differ, so
  // that a mix-up of the two would show below.
  EXPECT_TRUE(fixture.apply(events::CheckFinished{1'700'000'500, 1'700'000'100, 0}));
  EXPECT_FALSE(app.check_running);
  EXPECT_TRUE(app.checked_once);
  EXPECT_EQ(app.settings.last_check, 1'700'000'100);
  EXPECT_EQ(app.rate_limited_until, 1'700'000'500);

  catalog::FeedNotice alert{"k1", "Title", "Body", "https://vakro.example/n", 5};
  // The first list is for announcements and the second for alerts; filling just one shows that
  // they stay apart.
  fixture.apply(events::FeedNotices{{}, {alert}});
  EXPECT_TRUE(app.announcements.empty());
  // The same fields in another order: the number given last in the feed's notice comes first here.
  EXPECT_EQ(app.alerts, (std::vector<Notice>{{5, "k1", "Title", "Body", "https://vakro.example/n"}}));

  // False is returned although the launcher is now asked to quit, so a caller has to look at
  // quit_requested, not at the result.
  EXPECT_FALSE(fixture.apply(events::RestartingForUpdate{}));
  EXPECT_TRUE(app.quit_requested);
  EXPECT_TRUE(fixture.apply(events::SelfUpdateFailed{"failed / فشل", "v0.5.0", std::nullopt, 1603}));
  ASSERT_TRUE(app.self_update_failure.has_value());
  // The code is carried over from the event unchanged.
  EXPECT_EQ(app.self_update_failure->code, 1603);
}

}  // namespace
}  // namespace vakro::ui::state
