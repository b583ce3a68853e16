// Routing product jobs through the update queue, the spawners and their
// guard, and the progress reporters.
#include "backend/product_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "backend_fixture.h"
#include "base/log.h"
#include "net/download.h"
#include "store/va_policy.h"
#include "support/fake_time.h"

namespace vakro::backend::testing {
namespace {

using namespace std::chrono_literals;

// Keeps the job outcomes in the order they were posted and drops other events, so a test can
// compare the exact list without caring about progress reports.
std::vector<events::JobOutcome> outcomes_of(const std::vector<BackendEvent>& events) {
  std::vector<events::JobOutcome> found;
  for (const BackendEvent& event : events) {
    if (const auto* outcome = std::get_if<events::JobOutcome>(&event)) found.push_back(*outcome);
  }
  return found;
}

// Counts progress events whose stage is Waiting. get_if gives null for another kind of event,
// which is why the pointer is tested before the stage is read.
std::size_t waiting_events(const std::vector<BackendEvent>& events) {
  return static_cast<std::size_t>(std::ranges::count_if(events, [](const BackendEvent& event) {
    const auto* progress = std::get_if<events::JobProgress>(&event);
    return progress != nullptr && std::holds_alternative<progress::Waiting>(progress->progress);
  }));
}

// The two accessors are public so that the arrange functions in a table of rows can reach the
// workers through a plain ProductJobsTest reference. thread_starter gives the threads that jobs
// run on, job_workers the recorder that notes which job was run.
class ProductJobsTest : public BackendTest {
 public:
  TestWorkers& thread_starter() { return workers; }
  // Looked up at each call, so a test that swaps services->workers reads the new recorder.
  RecordingWorkers& job_workers() { return *services->workers; }
  // Drains the threads before reading, so the list holds each run that was started up to this
  // call.
  std::vector<std::string> runs() {
    workers.drain();
    return job_workers().runs();
  }
};

// The second request finds the product already in the queue and adds nothing: one Waiting event,
// one current job, one run.
TEST_F(ProductJobsTest, AProductIsQueuedOnceAndStartedOnce) {
  auto backend = settled_backend();
  job_workers().answer = false;  // it goes on running
  start_product_job(*backend, product_ref("daduded"), JobKind::Install);
  start_product_job(*backend, product_ref("daduded"), JobKind::Install);
  EXPECT_EQ(waiting_events(backend->take_events()), 1u);
  const UpdateQueue queue = backend->shared()->jobs.copy();
  // The job has left the waiting list and taken the current place, and since the worker doesn't
  // finish it, it stays there.
  EXPECT_TRUE(queue.waiting.empty());
  ASSERT_TRUE(queue.current.has_value());
  EXPECT_EQ(queue.current->product, product_ref("daduded"));
  EXPECT_EQ(runs(), std::vector<std::string>{"install daduded"});
  EXPECT_TRUE(services->calls().empty());
}

TEST_F(ProductJobsTest, WithoutTheSignedChannelTheSpawnerRunsAtOnce) {
  // The record has to be replaced before the backend is made, because the backend settles with it.
  brand = three_products(false);
  auto backend = settled_backend();
  start_product_job(*backend, product_ref("daduded"), JobKind::Remove);
  start_product_job(*backend, product_ref("raded"), JobKind::Rollback);
  // Removal goes through the install worker with uninstall added to its run. The rollback request
  // for raded leaves no run at all, and the queue stays as it was when empty.
  EXPECT_EQ(runs(), std::vector<std::string>{"install daduded uninstall"});
  EXPECT_EQ(backend->shared()->jobs.copy(), UpdateQueue{});
  EXPECT_EQ(waiting_events(backend->take_events()), 0u);
}

// A waiting automatic update is looked at again when its turn comes: its
// consent and whether it is still due.
TEST_F(ProductJobsTest, AnAutomaticUpdateStartsOnlyWhileItHasConsentAndIsDue) {
  // consent and due are the two conditions; runs and outcomes are what must follow from them. Only
  // the row with both true reaches the worker, and the others end in a failed outcome with its own
  // text.
  struct Row {
    std::string_view name;
    bool consent;
    bool due;
    std::vector<std::string> runs;
    std::vector<events::JobOutcome> outcomes;
  };
  const std::vector<Row> rows = {
      {"due", true, true, {"install raded"}, {{.text = "done", .product_id = "raded", .from_job = true}}},
      {"no consent",
       false,
       true,
       {},
       {{.failed = true, .text = "cancelled", .product_id = "raded", .from_job = true}}},
      {"no longer due",
       true,
       false,
       {},
       {{.failed = true, .text = "paused", .product_id = "raded", .from_job = true}}},
  };
  for (const Row& row : rows) {
    // A fresh recorder for each row, as runs noted in an earlier row would otherwise show up in
    // this one.
    services->workers = std::make_shared<RecordingWorkers>();
    services->automatic_due = row.due;
    auto backend = settled_backend();
    // Written in each row, also when false, so that consent stored by an earlier row doesn't carry
    // over.
    ASSERT_TRUE(store::set_auto_update_consent(backend->dirs().data, "raded", row.consent)) << row.name;
    // The queue is filled directly, past start_product_job, so that the decision under test is the
    // one made when the turn comes.
    backend->shared()->jobs.lock()->waiting = {{.product = product_ref("raded"), .automatic = true}};
    start_next_queued_update(*backend);
    EXPECT_EQ(runs(), row.runs) << row.name;
    EXPECT_EQ(outcomes_of(backend->take_events()), row.outcomes) << row.name;
  }
}

// A queued job that starts nothing still ends with the job's own failed
// outcome, and its running mark is gone.
TEST_F(ProductJobsTest, AJobThatStartsNoWorkerEndsWithAMarkedFailure) {
  // arrange sets up the reason no worker does the job, and text is the message that the single
  // outcome must carry.
  struct Row {
    std::string_view name;
    std::string_view id;
    std::function<void(ProductJobsTest&, Backend&)> arrange;
    std::string text;
    std::string_view logged = {};  // an error record, when one is due
  };
  const std::vector<Row> rows = {
      // Proven in a record that has it, gone from the one in force.
      {"row gone", "rozoze", [](ProductJobsTest&, Backend&) {}, "Unknown Vakro product"},
      {"no thread", "daduded", [](ProductJobsTest& test, Backend&) { test.thread_starter().refuse = true; },
       "Vakro Photo: the job couldn't be started. Try again."},
      {"worker throws", "daduded", [](ProductJobsTest& test, Backend&) { test.job_workers().fault = true; },
       "Vakro Photo: the job stopped unexpectedly. Try again.",
       "internal error: std::runtime_error: scripted fault"},
  };
  for (const Row& row : rows) {
    const log::Capture capture;
    auto backend = settled_backend();
    // Done after the backend has settled, so that refused threads hit the job and not the
    // backend's own start.
    row.arrange(*this, *backend);
    spawn_install_job(*backend, product_ref(row.id), false);
    workers.drain();
    // The threads and the recorder are shared by the rows. A refusal left on would stop the next
    // row before it got to its own cause of failure.
    workers.refuse = false;
    job_workers().fault = false;
    EXPECT_EQ(outcomes_of(backend->take_events()),
              (std::vector{events::JobOutcome{
                  .failed = true, .text = row.text, .product_id = std::string(row.id), .from_job = true}}))
        << row.name;
    // A mark left behind would make the next job for this product end as already being changed.
    EXPECT_TRUE(backend->shared()->running_jobs.copy().empty()) << row.name;
    if (!row.logged.empty()) {
      EXPECT_TRUE(capture.contains(log::Level::Error, kLogTarget, row.logged)) << row.name;
    }
  }
}

// A new catalogue record came into force while the job waited: the job
// takes the product's row from it.
TEST_F(ProductJobsTest, AJobStartsWithTheRowOfTheRecordInForce) {
  catalog::Brand renamed = brand;
  renamed.products.front().display_name = "Vakro Photo Renamed";
  // The backend asks for its record through a function that follows this pointer, so moving the
  // pointer puts another record in force without a new backend. Both records are declared before
  // the backend and so outlive it.
  const catalog::Brand* in_force = &brand;
  BackendOptions made = options();
  made.brand = [&]() -> const catalog::Brand& { return *in_force; };
  Backend backend(std::move(made));
  // This backend is built by hand, so its start-up work and events have to be cleared here.
  workers.drain();
  (void)backend.take_events();
  // Proven against the old record, before the switch, as a job that had been waiting would be.
  const ProductRef proven = ProductRef::app(brand, "daduded").value();
  in_force = &renamed;
  const log::Capture capture;
  spawn_install_job(backend, proven, false);
  EXPECT_EQ(runs(), std::vector<std::string>{"install daduded"});
  // The run names only the id, which is the same in both records; the display name in the log
  // shows which row was used.
  EXPECT_TRUE(
      capture.contains(log::Level::Info, kLogTarget, "Vakro Photo Renamed: starting install/update job"));
}

// A spawner that finds the product marked must refuse and must not clear the mark on its way out,
// since the mark belongs to the job still running.
TEST_F(ProductJobsTest, AProductMarkedByAnotherJobKeepsItsMark) {
  auto backend = settled_backend();
  auto other = std::make_shared<JobControl>(net::kTransferGoOn);
  backend->shared()->running_jobs.lock()->emplace("daduded", other);
  spawn_rollback_job(*backend, product_ref("daduded"));
  workers.drain();
  const auto outcomes = outcomes_of(backend->take_events());
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].text, "Vakro Photo is already being changed. Try again when that finishes.");
  EXPECT_TRUE(outcomes[0].from_job);
  // Compares shared pointers, so an equal but newly made control would fail here.
  EXPECT_EQ(backend->shared()->running_jobs.copy().at("daduded"), other);
  EXPECT_TRUE(runs().empty());
}

TEST_F(ProductJobsTest, WhileTheLauncherRestartsRemovalIsAnsweredAndRollbackDropped) {
  auto backend = settled_backend();
  backend->shared()->restarting = true;
  spawn_install_job(*backend, product_ref("raded"), true);
  spawn_rollback_job(*backend, product_ref("raded"));
  workers.drain();
  const auto outcomes = outcomes_of(backend->take_events());
  // Two spawns leave one outcome, so one of the jobs is dropped without a word, and neither
  // reaches a worker.
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].text, "Vakro Launcher is restarting to finish its update. Try again once it's back.");
  EXPECT_TRUE(runs().empty());
}

// The first backend has no identified install and the second is an Msi copy. Neither is given an
// offer, so the differing texts show that the copy is checked before the offer.
TEST_F(ProductJobsTest, SelfUpdateNeedsAnIdentifiedCopyAndAnOffer) {
  auto backend = settled_backend();
  spawn_self_update_job(*backend);
  services->launcher_install = LauncherInstallState{.kind = install_kind::Msi{}, .path = path("bin")};
  auto installed = settled_backend();
  spawn_self_update_job(*installed);
  workers.drain();
  // at(0) throws when there is no outcome, which fails the test instead of reading past the end.
  const std::vector<std::string> texts = {outcomes_of(backend->take_events()).at(0).text,
                                          outcomes_of(installed->take_events()).at(0).text};
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "this copy of Vakro Launcher can't update itself; download the new version instead",
                       "No launcher update is available"}));
  EXPECT_TRUE(runs().empty());
}

// Reports come 10 ms apart on the fake clock. The one for 0 passes, 10 to 40 are dropped, 50
// passes at 50 ms, 60 to 90 are dropped and 100 passes. Verifying follows 10 ms later and still
// gets through, because a change of stage isn't held back.
TEST(ThrottledJobProgress, DownloadReportsAreSpacedButTheEdgesPass) {
  auto shared = std::make_shared<BackendShared>([] {}, store::Manifest{}, store::FeedThrottle{});
  vakro::testing::FakeTime clock;
  ThrottledJobProgress report(shared, "daduded", clock);
  std::vector<std::uint64_t> posted;
  for (std::uint64_t received = 0; received <= 100; received += 10) {
    report(progress::Downloading{.received = received, .total = 100});
    clock.sleep(10ms);
  }
  report(progress::Verifying{});
  for (const BackendEvent& event : *shared->events.lock()) {
    const auto& stage = std::get<events::JobProgress>(event).progress;
    // 999 stands for a stage other than Downloading; the byte counts here end at 100.
    posted.push_back(std::holds_alternative<progress::Downloading>(stage)
                         ? std::get<progress::Downloading>(stage).received
                         : 999);
  }
  EXPECT_EQ(posted, (std::vector<std::uint64_t>{0, 50, 100, 999}));
}

}  // namespace
}  // namespace vakro::backend::testing
