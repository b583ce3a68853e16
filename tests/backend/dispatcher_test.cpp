/*
 * Sends requests to a Backend and compares the events, the job queue and the service calls that
 * come of them. The dispatch helper hands over one request, waits until the workers have ended and
 * takes the events, so a comparison sees the finished result and not a stage on the way. Tests
 * prepare the shared state directly, for instance a waiting item or a running job's control cell,
 * and must release its locks before they dispatch. The record's runtime_catalog flag chooses
 * between the signed road, which has a job queue, and the release-feed road. What the backend
 * reads only at start-up needs a new settled_backend after it changes.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend.h"
#include "backend/backend_fixture.h"
#include "base/log.h"
#include "channel/repository_registry.h"
#include "net/download.h"
#include "net/partial_download.h"
#include "store/va_policy.h"
#include "support/named_rows.h"

namespace vakro::backend {
namespace {

using namespace testing;
using rows::PrintTo;
using rows::row_name;

using Events = std::vector<BackendEvent>;

// Leaves from_job at its default of false, so it matches only an outcome the dispatcher posts
// itself and not one that ends a job.
events::JobOutcome failure(std::string text, std::string product) {
  return {.failed = true, .text = std::move(text), .product_id = std::move(product)};
}

// Holds the backend in the derived class, so it is destroyed before the clock, registry and worker
// registry of BackendTest to which its options point.
class Dispatcher : public BackendTest {
 protected:
  void SetUp() override { backend = settled_backend(); }

  Events dispatch(Request request) {
    backend->dispatch_request(std::move(request));
    return events_after_workers(*backend);
  }
  BackendShared& shared() { return *backend->shared(); }
  // Marks a product as running without any thread behind it. The returned pointer shares the cell
  // with running_jobs, so a test reads there what the dispatcher asked of the job.
  std::shared_ptr<JobControl> run_job(const std::string& product, std::uint8_t control = net::kTransferGoOn) {
    auto cell = std::make_shared<JobControl>(control);
    shared().running_jobs.lock()->insert_or_assign(product, cell);
    return cell;
  }
  const std::string& product(std::size_t index) const { return brand.products.at(index).id; }

  std::unique_ptr<Backend> backend;
};

TEST_F(Dispatcher, UpdateAllWithNothingPendingPostsOnlyACountOfZero) {
  EXPECT_EQ(dispatch(requests::UpdateAll{}), (Events{events::Notice{std::uint64_t{0}}}));
  EXPECT_EQ(shared().jobs.copy(), UpdateQueue{});
  // The logged false is the require_consent argument: Update all asks for pending updates without
  // requiring consent to automatic ones.
  EXPECT_EQ(services->calls(), std::vector<std::string>{"list_pending_updates false"});
}

TEST_F(Dispatcher, UpdateAllWhileABatchRunsChangesNothing) {
  // An update is on offer, so the unchanged queue below shows that the running batch stopped the
  // request and not an empty list.
  services->pending = {{"rozoze", "2.0.0"}};
  {
    // The block releases the queue's lock before copy() and the dispatcher need it.
    auto jobs = shared().jobs.lock();
    jobs->batch_remaining = 2;
    jobs->batch_completed = 1;
    jobs->batch_failures = {"raded: paused"};
    jobs->waiting = {{.product = product_ref("zidov"), .in_batch = true}};
  }
  const UpdateQueue before = shared().jobs.copy();
  EXPECT_EQ(dispatch(requests::UpdateAll{}),
            (Events{events::Notice{std::string("Update all is already running")}}));
  EXPECT_EQ(shared().jobs.copy(), before);
}

TEST_F(Dispatcher, UpdateAllQueuesTheAppsOnceAndTheLauncherLast) {
  services->launcher_install = LauncherInstallState{install_kind::Msi{}, "C:\\Vakro"};
  // The launcher's install state is loaded while a backend is built, so the one made in SetUp
  // doesn't know the state set above and has to be replaced.
  backend = settled_backend();
  catalog::Release offer;
  offer.tag = "v9.0.0";
  *shared().launcher_offer.lock() = offer;
  // Of these four entries two are queued: the second "daduded" repeats a product that already
  // waits, and "zuzadov" is the current job. With the launcher added at the end, batch_remaining
  // becomes 3.
  services->pending = {{"daduded", "2.0.0"}, {"daduded", "2.0.1"}, {"raded", "3.0.0"}, {"zuzadov", "1.1.0"}};
  {
    auto jobs = shared().jobs.lock();
    jobs->current = QueuedJob{.product = product_ref("zuzadov")};  // already running: not counted
    // Left over from a finished batch. As batch_remaining is 0 they don't count as a batch under
    // way, and the new batch clears both.
    jobs->batch_completed = 4;
    jobs->batch_failures = {"old: failed"};
  }
  log::Capture capture;
  const std::string launcher = brand.launcher.id;
  EXPECT_EQ(dispatch(requests::UpdateAll{}), (Events{events::JobProgress{"daduded", progress::Waiting{}},
                                                     events::JobProgress{"raded", progress::Waiting{}},
                                                     events::JobProgress{launcher, progress::Waiting{}}}));
  const UpdateQueue queue = shared().jobs.copy();
  EXPECT_EQ(queue.waiting, (std::deque<QueuedJob>{{product_ref("daduded"), false, true, JobKind::Install},
                                                  {product_ref("raded"), false, true, JobKind::Install},
                                                  {product_ref(launcher), false, true, JobKind::Launcher}}));
  EXPECT_EQ(queue.batch_remaining, 3u);
  EXPECT_EQ(queue.batch_completed, 0u);
  EXPECT_TRUE(queue.batch_failures.empty());
  EXPECT_EQ(services->calls(), (std::vector<std::string>{"list_pending_updates false"}));
  EXPECT_TRUE(services->workers->runs().empty());  // the queue's current job runs on
  EXPECT_TRUE(
      capture.contains(log::Level::Info, kLogTarget, "Update all: 3 apps and Vakro Launcher itself (last)"));
}

TEST_F(Dispatcher, CancelOfAnIdThatNeitherWaitsNorRunsDiscardsItsDownload) {
  const fs::path target = path("local/VeZuzorari/downloads/app.msi");
  fs::create_directories(target.parent_path());
  std::ofstream(target) << "whole";
  // The partial file's path is derived from the target and the size 2048. KeptDownload below must
  // give the same two values, or the part wouldn't be found and deleted.
  std::ofstream(net::partial_download_path(target, 2048)) << "part";
  services->kept = KeptDownload{target, 2048};

  // The first id is in the record, so the services are asked for its download and both files go.
  // The second is not: it gets the same two events, but no service call, which is why the list
  // below has one entry.
  for (const std::string& id : {product(0), std::string("not-in-the-catalogue")}) {
    EXPECT_EQ(dispatch(requests::Cancel{id}),
              (Events{events::PartialDownload{.partial = std::nullopt, .product_id = id},
                      events::DownloadReady{.product_id = id, .complete = false}}))
        << id;
  }
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(net::partial_download_path(target, 2048)));
  EXPECT_EQ(services->calls(), std::vector<std::string>{"download_target_of " + product(0)});
}

TEST_F(Dispatcher, CancelAsksARunningJobToStopAndPauseCannotUndoIt) {
  // The cell goes from go-on to pause to cancel, and a later pause leaves it at cancel. The
  // dispatcher posts no event and calls no service for it; it only writes the cell.
  const auto control = run_job(product(0));
  EXPECT_TRUE(dispatch(requests::Pause{product(0)}).empty());
  EXPECT_EQ(*control, net::kTransferPause);
  EXPECT_TRUE(dispatch(requests::Cancel{product(0)}).empty());
  EXPECT_EQ(*control, net::kTransferCancel);
  EXPECT_TRUE(dispatch(requests::Pause{product(0)}).empty());
  EXPECT_EQ(*control, net::kTransferCancel);
  EXPECT_TRUE(services->calls().empty());
}

TEST_F(Dispatcher, CancelWithdrawsAWaitingItemAndEndsItsBatch) {
  {
    // One item is left in the batch and two are done. Withdrawing the waiting item brings
    // batch_remaining to 0, so the batch's closing notice follows at once, with the withdrawn item
    // among its failures.
    auto jobs = shared().jobs.lock();
    jobs->current = QueuedJob{.product = product_ref(product(1)), .in_batch = true};
    jobs->waiting = {{.product = product_ref(product(0)), .in_batch = true}};
    jobs->batch_remaining = 1;
    jobs->batch_completed = 2;
  }
  const auto control = run_job(product(1));
  EXPECT_EQ(dispatch(requests::Cancel{product(0)}),
            (Events{failure("cancelled", product(0)),
                    events::Notice{std::string("2 updates completed; " + product(0) + ": cancelled")}}));
  EXPECT_TRUE(shared().jobs.copy().waiting.empty());
  // The other product's running job belongs to the same batch but wasn't named in the request, so
  // its cell is untouched.
  EXPECT_EQ(*control, net::kTransferGoOn);

  // On the release-feed road there is no queue to withdraw from.
  brand = three_products(false);
  // The backend reaches the record through a callback that returns a reference to the fixture's
  // member, so the new flag holds for the backend already built. The waiting item must survive the
  // request.
  shared().jobs.lock()->waiting = {{.product = product_ref(product(0))}};
  EXPECT_EQ(dispatch(requests::Cancel{product(0)}).size(), 2u);
  EXPECT_EQ(shared().jobs.copy().waiting.size(), 1u);
}

TEST_F(Dispatcher, SwitchingAutomaticUpdatesOffStopsTheAutomaticJob) {
  const std::string data = backend->dirs().data.string();
  // Two waiting items that differ in who asked: the first was queued automatically, the second by
  // the user. Only the first may go when its product's switch is turned off.
  shared().jobs.lock()->waiting = {{.product = product_ref(product(0)), .automatic = true},
                                   {.product = product_ref(product(1))}};
  EXPECT_EQ(dispatch(requests::SetAutoUpdate{product(0), false}),
            (Events{failure("cancelled", product(0)), events::AutoUpdateConsent{product(0), false}}));
  EXPECT_EQ(shared().jobs.copy().waiting, (std::deque<QueuedJob>{{.product = product_ref(product(1))}}));
  // The last argument is the opposite of the expected answer, as in the next test, so a result
  // that merely echoed it would fail.
  EXPECT_FALSE(store::auto_update_consent(data, product(0), true));

  // A user's own job of the product waits on.
  EXPECT_EQ(dispatch(requests::SetAutoUpdate{product(1), false}),
            (Events{events::AutoUpdateConsent{product(1), false}}));
  EXPECT_EQ(shared().jobs.copy().waiting.size(), 1u);

  shared().jobs.lock()->current = QueuedJob{.product = product_ref(product(2)), .automatic = true};
  // The job starts out paused, to show that withdrawing consent turns a pause into a cancel.
  // Unlike the waiting item above, it gets no outcome from the dispatcher, only the consent event.
  const auto control = run_job(product(2), net::kTransferPause);
  EXPECT_EQ(dispatch(requests::SetAutoUpdate{product(2), false}),
            (Events{events::AutoUpdateConsent{product(2), false}}));
  EXPECT_EQ(*control, net::kTransferCancel);
}

TEST_F(Dispatcher, AnAppInstalledElsewhereIsAdoptedBeforeItsConsentIsStored) {
  const std::string data = backend->dirs().data.string();
  // A detected copy with no install record of its own is what makes the dispatcher adopt the app
  // first.
  shared().detected_installs.lock()->insert_or_assign(product(0), DetectedInstall{.location = "C:\\a.exe"});
  EXPECT_EQ(dispatch(requests::SetAutoUpdate{product(0), true}),
            (Events{events::AutoUpdateConsent{product(0), true}}));
  EXPECT_EQ(services->calls(), std::vector<std::string>{"adopt_installed_app " + product(0)});
  EXPECT_TRUE(store::auto_update_consent(data, product(0), false));

  // Puts the stored consent back to false after the successful round, so the refused adoption
  // below has a known value to leave alone.
  ASSERT_TRUE(store::set_auto_update_consent(data, product(0), false).has_value());
  services->adopt_error = "the installer is busy";
  // When adoption fails, the consent event comes first and carries the stored false, not the true
  // that was asked for; the reason follows as a failure.
  EXPECT_EQ(
      dispatch(requests::SetAutoUpdate{product(0), true}),
      (Events{events::AutoUpdateConsent{product(0), false}, failure("the installer is busy", product(0))}));
  EXPECT_FALSE(store::auto_update_consent(data, product(0), true));

  // A consent the store refuses is reported with what is stored.
  EXPECT_EQ(dispatch(requests::SetAutoUpdate{"Not_An_Id", true}).size(), 2u);
}

// A job request is proven a product of the record where it enters and goes
// through the queue to its worker with the row, without the services.
TEST_F(Dispatcher, AJobRequestReachesItsWorkerThroughTheQueue) {
  const struct {
    Request request;
    std::string run;
  } cases[] = {
      {requests::Install{"raded"}, "install raded"},
      {requests::Uninstall{"raded"}, "install raded uninstall"},
      {requests::Rollback{"raded"}, "rollback raded"},
  };
  for (const auto& c : cases) {
    // A fresh recorder keeps the runs of one case out of the next. The backend must be rebuilt
    // with it, since it would otherwise go on using the recorder it was given before.
    services->workers = std::make_shared<RecordingWorkers>();
    backend = settled_backend();
    // Waiting is posted when the job enters the queue. The outcome "done" comes from
    // RecordingWorkers and carries from_job, which tells the end of a job from the dispatcher's
    // own failures.
    EXPECT_EQ(dispatch(c.request),
              (Events{events::JobProgress{"raded", progress::Waiting{}},
                      events::JobOutcome{
                          .failed = false, .text = "done", .product_id = "raded", .from_job = true}}))
        << c.run;
    EXPECT_EQ(services->workers->runs(), std::vector<std::string>{c.run});
    EXPECT_TRUE(services->calls().empty()) << c.run;
  }
  backend = settled_backend();
  const std::string& launcher = brand.launcher.id;
  // No install state or offer for the launcher is scripted here. The request is still queued
  // first, so its failure comes as the outcome of a job, with from_job set.
  EXPECT_EQ(
      dispatch(requests::SelfUpdate{}),
      (Events{events::JobProgress{launcher, progress::Waiting{}},
              events::JobOutcome{
                  .failed = true,
                  .text = "this copy of Vakro Launcher can't update itself; download the new version instead",
                  .product_id = launcher,
                  .from_job = true}}));
}

TEST_F(Dispatcher, AJobForAnIdOutsideItsKindIsRefusedWhereItEnters) {
  // The launcher's id is in the record, but as the launcher's own row and not as an app, so
  // Install refuses it just as it refuses an unknown id.
  for (const std::string& id : {brand.launcher.id, std::string("nope")}) {
    const log::Capture capture;
    EXPECT_EQ(dispatch(requests::Install{id}), (Events{failure("Unknown Vakro product", id)})) << id;
    EXPECT_TRUE(capture.contains(log::Level::Warn, kLogTarget,
                                 id + ": Install refused: not a Vakro product this launcher manages"));
  }
  EXPECT_EQ(shared().jobs.copy(), UpdateQueue{});
  // Off the signed road no queue waits for an answer.
  brand = three_products(false);
  // The same kind of unknown id gets no failure event here, whereas on the signed road it does.
  EXPECT_TRUE(dispatch(requests::Uninstall{"nope"}).empty());
  EXPECT_TRUE(services->workers->runs().empty());
}

TEST_F(Dispatcher, WithoutJobWorkersAJobRequestIsDropped) {
  // The services are still there and only their job workers are null. The backend is rebuilt to
  // pick that up; the request then leaves neither an event nor a queue entry.
  services->workers = nullptr;
  backend = settled_backend();
  const log::Capture capture;
  EXPECT_TRUE(dispatch(requests::Install{"raded"}).empty());
  EXPECT_EQ(shared().jobs.copy(), UpdateQueue{});
  EXPECT_TRUE(capture.contains(log::Level::Debug, kLogTarget,
                               "Install jobs are not part of this build; the request for raded is dropped"));
}

TEST_F(Dispatcher, RequestsOfOtherPiecesGoToTheServices) {
  // Pairs each request with the line ScriptedServices notes for it. That line shows only some of
  // the arguments: the repository's key, for example, isn't part of it.
  const struct {
    Request request;
    std::string call;
  } cases[] = {
      {requests::CheckUpdates{true}, "start_update_check true"},
      {requests::AddRepository{"https://r.example/repo.json", "key"},
       "run_add_repository https://r.example/repo.json"},
      {requests::DownloadCache{requests::kClearCache}, "run_cache_action 2"},
      {requests::SetAutoUpdateSwitch{true}, "publish_auto_update_consents"},
  };
  for (const auto& c : cases) {
    services->forget_calls();
    EXPECT_TRUE(dispatch(c.request).empty()) << c.call;
    EXPECT_EQ(services->calls(), std::vector<std::string>{c.call});
  }
  // Besides calling the services, the switch request sets the flag in the job queue itself.
  EXPECT_TRUE(shared().jobs.copy().auto_updates_on);

  // The repository registry is shared by the whole process. Sending back the list it already holds
  // exercises the request without changing what other tests find there.
  const std::vector<model::RepositoryConfig> repositories =
      channel::process_repository_registry().configured_repositories();
  EXPECT_TRUE(dispatch(requests::SetRepositories{repositories}).empty());
  EXPECT_EQ(channel::process_repository_registry().configured_repositories(), repositories);
}

struct OutcomeRow {
  std::string_view name;
  Request request;
  bool installed;  // the product has a detected copy at an existing path
  std::function<void(ScriptedServices&)> script;
  Events expected;
};

class DispatcherOutcomes : public Dispatcher, public ::testing::WithParamInterface<OutcomeRow> {};

// Outcomes the dispatcher posts about a product never carry the job mark: a
// job of that product may be running in the queue's slot.
TEST_P(DispatcherOutcomes, AreNeverTheJobsOwn) {
  const OutcomeRow& row = GetParam();
  // "daduded" gets a file that is really written, "raded" a path where nothing exists. This lets
  // the Reveal rows tell a file that has gone from a product with no detected copy at all.
  if (row.installed) {
    std::ofstream(path("app.exe")) << "x";
    shared().detected_installs.lock()->insert_or_assign(
        "daduded", DetectedInstall{.location = path("app.exe").string()});
  } else {
    shared().detected_installs.lock()->insert_or_assign(
        "raded", DetectedInstall{.location = path("gone.exe").string()});
  }
  // Makes "daduded" the current job while rows post outcomes about it. One marked from_job would
  // then pass for the end of this job.
  shared().jobs.lock()->current = QueuedJob{.product = product_ref("daduded")};
  if (row.script) row.script(*services);
  log::Capture capture;
  const Events events = dispatch(row.request);
  EXPECT_EQ(events, row.expected);
  for (const BackendEvent& event : events) {
    if (const auto* outcome = std::get_if<events::JobOutcome>(&event)) {
      EXPECT_FALSE(outcome->from_job);
    }
  }
  if (row.name == "InstallManuallyFailed") {
    EXPECT_TRUE(capture.contains(log::Level::Warn, kLogTarget, "install manually: no installer"));
  }
}

// Open and Reveal differ for a product that isn't installed: Open posts a failure, Reveal posts
// nothing. An id outside the record is passed over silently, and a successful Open has no event
// either, so an empty list can mean success or a request that was ignored.
INSTANTIATE_TEST_SUITE_P(
    Rows, DispatcherOutcomes,
    ::testing::Values(
        OutcomeRow{"OpenNotInstalled",
                   requests::Open{"zuzadov"},
                   true,
                   nullptr,
                   {failure("Vakro Light isn't installed", "zuzadov")}},
        OutcomeRow{"OpenFailed",
                   requests::Open{"daduded"},
                   true,
                   [](ScriptedServices& s) { s.open_error = "it is running as administrator"; },
                   {failure("it is running as administrator", "daduded")}},
        OutcomeRow{"OpenStarted", requests::Open{"daduded"}, true, nullptr, {}},
        OutcomeRow{"OpenOutsideTheCatalogue", requests::Open{"elsewhere"}, true, nullptr, {}},
        OutcomeRow{"RevealMissingFile",
                   requests::Reveal{"raded"},
                   false,
                   nullptr,
                   {failure("Couldn't show it: it isn't a file on this computer", "raded")}},
        OutcomeRow{"RevealFailed",
                   requests::Reveal{"daduded"},
                   true,
                   [](ScriptedServices& s) { s.reveal_error = "explorer is missing"; },
                   {failure("Couldn't show it: explorer is missing", "daduded")}},
        OutcomeRow{"RevealNotInstalled", requests::Reveal{"zuzadov"}, true, nullptr, {}},
        OutcomeRow{"InstallManuallyFailed",
                   requests::InstallManually{"C:\\setup.msi"},
                   true,
                   [](ScriptedServices& s) {
                     // The first field of the result becomes the outcome's failed mark and the
                     // second its text.
                     s.manual_install = ManualInstallResult{true, "no installer"};
                   },
                   {events::JobOutcome{.failed = true, .text = "no installer", .product_id = "vezuzorari"}}},
        OutcomeRow{"InstallManuallyOpened",
                   requests::InstallManually{},
                   true,
                   [](ScriptedServices& s) {
                     s.manual_install = ManualInstallResult{false, "opened"};
                   },
                   {events::JobOutcome{.failed = false, .text = "opened", .product_id = "vezuzorari"}}}),
    row_name<OutcomeRow>);

// One change from the same starting point, which prefers Msi before PortableZip with both flags
// off. The checks field says whether an update check must follow.
struct PreferencesRow {
  std::string_view name;
  bool signed_channel;
  requests::SetInstallPreferences request;
  bool checks;
};

class InstallPreferencesChange : public Dispatcher, public ::testing::WithParamInterface<PreferencesRow> {};

TEST_P(InstallPreferencesChange, ChecksOnlyWhenOffersMayChange) {
  const PreferencesRow& row = GetParam();
  brand = three_products(row.signed_channel);
  *shared().install_preferences.lock() = {
      .preferred_kinds = {model::PackageKind::Msi, model::PackageKind::PortableZip}};
  (void)dispatch(row.request);
  EXPECT_EQ(snapshot_install_preferences(shared()),
            (InstallPreferences{row.request.preferred_kinds, row.request.keep_installers,
                                row.request.prereleases}));
  // Whatever was changed, the package preferences are refreshed and the download state of all
  // three products is published again, in the record's order. For KindsShortened each of those
  // three lines ends in 1, the length of the new list. A check, if due, comes last.
  std::vector<std::string> calls{"refresh_package_preferences"};
  for (const catalog::KnownProduct& p : brand.products)
    calls.push_back(fmt::format("publish_download_state {} {}", p.id, row.request.preferred_kinds.size()));
  if (row.checks) calls.push_back("start_update_check true");
  EXPECT_EQ(services->calls(), calls);
}

using model::PackageKind;
// The order of the kinds counts: swapping the two is enough for a check on the signed road. On the
// feed road a change of kinds causes none, but turning prereleases on does. Keeping installers
// doesn't affect offers, so that row has no check.
INSTANTIATE_TEST_SUITE_P(
    Rows, InstallPreferencesChange,
    ::testing::Values(
        PreferencesRow{
            "KeepInstallersOnly", true, {{PackageKind::Msi, PackageKind::PortableZip}, true, false}, false},
        PreferencesRow{
            "Prereleases", true, {{PackageKind::Msi, PackageKind::PortableZip}, false, true}, true},
        PreferencesRow{"PrereleasesOnTheFeedRoad",
                       false,
                       {{PackageKind::Msi, PackageKind::PortableZip}, false, true},
                       true},
        PreferencesRow{
            "KindsReordered", true, {{PackageKind::PortableZip, PackageKind::Msi}, false, false}, true},
        PreferencesRow{"KindsShortened", true, {{PackageKind::Msi}, false, false}, true},
        PreferencesRow{"KindsOnTheFeedRoad", false, {{PackageKind::PortableZip}, false, false}, false}),
    row_name<PreferencesRow>);

TEST_F(Dispatcher, OneScreenshotFetchPerProductHoweverItEnds) {
  Gate gate;
  std::atomic<bool> fail{false};
  BackendOptions scripted = options();
  // The fetch refers to the gate and flag of this test, so its workers must have ended before the
  // test body does. On success it clears the busy mark itself; when it throws, it gets no chance
  // to.
  scripted.fetch_screenshots = [&](const channel::ScreenshotJob& job,
                                   const catalog::ProductDetails& details) {
    gate.pass();
    if (fail) throw std::runtime_error("decoder fault");
    job.events.post_screenshot_event(details.id, "main", std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF});
    job.events.clear_busy_mark(details.id);
  };
  backend = std::make_unique<Backend>(std::move(scripted));
  (void)events_after_workers(*backend);
  const int before = workers.started;
  const std::string id = product(0);

  // The closed gate keeps the first fetch busy while the second request for the same product
  // arrives, so the second is dropped by the mark and not by luck of timing. It must open before
  // the workers are drained, or the drain would wait for good.
  gate.close();
  backend->dispatch_request(requests::FetchScreenshots{id});
  backend->dispatch_request(requests::FetchScreenshots{id});
  backend->dispatch_request(requests::FetchScreenshots{"not-in-the-catalogue"});
  gate.open();
  EXPECT_EQ(events_after_workers(*backend),
            (Events{events::Screenshot{std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF}, id, "main"}}));
  EXPECT_EQ(workers.started, before + 1);

  fail = true;
  log::Capture capture;
  EXPECT_TRUE(dispatch(requests::FetchScreenshots{id}).empty());
  EXPECT_TRUE(
      capture.contains(log::Level::Error, kLogTarget, "internal error: std::runtime_error: decoder fault"));
  fail = false;
  // The registry throws before the thread starts. The busy mark must go in this case too, or the
  // next request for the product would be dropped as a repeat.
  workers.refuse = true;
  EXPECT_TRUE(dispatch(requests::FetchScreenshots{id}).empty());
  workers.refuse = false;
  EXPECT_EQ(dispatch(requests::FetchScreenshots{id}).size(), 1u);
  // Three threads in all: the first fetch, the one that threw and the last one. The refused start
  // isn't counted, because TestWorkers throws before it increments.
  EXPECT_EQ(workers.started, before + 3);
  EXPECT_TRUE(shared().screenshot_fetches.copy().empty());
}

TEST_F(Dispatcher, WithoutTheOtherPiecesTheirRequestsAreDropped) {
  BackendOptions bare = options();
  // Without services there are no job workers either, since the backend gets them from there. The
  // three requests must pass without an event or a crash, even InstallManually, whose outcome is
  // made from a service's answer.
  bare.services = nullptr;
  backend = std::make_unique<Backend>(std::move(bare));
  (void)events_after_workers(*backend);
  log::Capture capture;
  for (Request request : {Request(requests::CheckUpdates{true}), Request(requests::Install{"raded"}),
                          Request(requests::InstallManually{})})
    EXPECT_TRUE(dispatch(std::move(request)).empty());
  EXPECT_TRUE(capture.contains(log::Level::Debug, kLogTarget, "The update check is not part of this build"));
  EXPECT_TRUE(capture.contains(log::Level::Debug, kLogTarget, "Install jobs are not part of this build"));
}

}  // namespace
}  // namespace vakro::backend
