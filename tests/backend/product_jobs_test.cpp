// Routing product jobs through the update queue, the spawners and their
// guard, and the progress reporters.
#include "backend/product_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "backend_fixture.h"
#include "base/log.h"
#include "net/download.h"
#include "support/fake_time.h"

namespace vakro::backend::testing {
namespace {

using namespace std::chrono_literals;

// Records the jobs it is given; throws when told to.
class ScriptedWorkers final : public JobWorkers {
 public:
  std::atomic<bool> fault{false};
  std::atomic<int> ran{0};

  void run_product_job(ProductJob job) override {
    ++ran;
    if (fault) throw std::runtime_error("scripted fault");
    clear_running_mark(*job.shared, job.product.id, job.control.get());
    post_job_outcome(*job.shared, job.product.id, false, "done");
  }
  void run_rollback_job(RollbackJob job) override {
    ++ran;
    if (fault) throw std::runtime_error("scripted fault");
    clear_running_mark(*job.shared, job.product.id, job.control.get());
    post_job_outcome(*job.shared, job.product.id, false, "done");
  }
  void run_self_update_job(SelfUpdateJob) override { ++ran; }
  std::optional<std::string> adopt_installed_app(BackendShared&, const store::UserDirs&,
                                                 const catalog::Brand&, std::string_view) override {
    return std::nullopt;
  }
  std::optional<std::string> open_installed_app(const catalog::KnownProduct&, const DetectedInstall&,
                                                const store::UserDirs&) override {
    return std::nullopt;
  }
  std::optional<std::string> reveal_in_explorer(const fs::path&) override { return std::nullopt; }
};

std::vector<events::JobOutcome> outcomes_of(const std::vector<BackendEvent>& events) {
  std::vector<events::JobOutcome> found;
  for (const BackendEvent& event : events) {
    if (const auto* outcome = std::get_if<events::JobOutcome>(&event)) found.push_back(*outcome);
  }
  return found;
}

std::size_t job_end_lines(const log::Capture& capture) {
  const std::vector<log::Record> records = capture.records();
  return static_cast<std::size_t>(std::ranges::count_if(
      records, [](const log::Record& record) { return record.message.contains("job ended"); }));
}

std::size_t waiting_events(const std::vector<BackendEvent>& events) {
  return static_cast<std::size_t>(std::ranges::count_if(events, [](const BackendEvent& event) {
    const auto* progress = std::get_if<events::JobProgress>(&event);
    return progress != nullptr && std::holds_alternative<progress::Waiting>(progress->progress);
  }));
}

class ProductJobsTest : public BackendTest {
 public:
  TestWorkers& thread_starter() { return workers; }
  std::shared_ptr<ScriptedWorkers> job_workers = std::make_shared<ScriptedWorkers>();
};

TEST_F(ProductJobsTest, RequestsForIdsOutsideTheirKindAreRefused) {
  struct Row {
    std::string_view name;
    std::string_view id;
    JobKind kind;
  };
  for (const Row& row : {Row{"launcher id as app", "vezuzorari", JobKind::Install},
                         Row{"app id as launcher", "daduded", JobKind::Launcher},
                         Row{"unknown id", "nope", JobKind::Remove}}) {
    auto backend = settled_backend();
    start_product_job(*backend, row.id, row.kind);
    const auto events = backend->take_events();
    EXPECT_EQ(outcomes_of(events),
              (std::vector{events::JobOutcome{
                  .failed = true, .text = "Unknown Vakro product", .product_id = std::string(row.id)}}))
        << row.name;
    EXPECT_TRUE(backend->shared()->jobs.copy().waiting.empty()) << row.name;
    EXPECT_TRUE(services->calls().empty()) << row.name;
  }
}

TEST_F(ProductJobsTest, AProductIsQueuedOnceAndTheRunnerIsCalledEachTime) {
  auto backend = settled_backend();
  start_product_job(*backend, "daduded", JobKind::Install);
  start_product_job(*backend, "daduded", JobKind::Install);
  EXPECT_EQ(waiting_events(backend->take_events()), 1u);
  EXPECT_EQ(backend->shared()->jobs.copy().waiting.size(), 1u);
  EXPECT_EQ(services->calls(),
            (std::vector<std::string>{"start_next_queued_update", "start_next_queued_update"}));
}

TEST_F(ProductJobsTest, WithoutTheSignedChannelTheSpawnerRunsAtOnce) {
  brand = three_products(false);
  auto backend = settled_backend();
  start_product_job(*backend, "daduded", JobKind::Remove);
  start_product_job(*backend, "raded", JobKind::Rollback);
  EXPECT_EQ(services->calls(),
            (std::vector<std::string>{"spawn_install_job daduded true", "spawn_rollback_job raded"}));
  EXPECT_TRUE(backend->take_events().empty());
}

// A queued job that starts nothing still ends with the job's own failed
// outcome, and its running mark is gone.
TEST_F(ProductJobsTest, AJobThatStartsNoWorkerEndsWithAMarkedFailure) {
  struct Row {
    std::string_view name;
    std::string_view id;
    std::function<void(ProductJobsTest&, Backend&)> arrange;
    std::string text;
    std::string_view logged = {};  // an error record, when one is due
  };
  const std::vector<Row> rows = {
      {"row gone", "gone", [](ProductJobsTest&, Backend&) {}, "Unknown Vakro product"},
      {"no thread", "daduded", [](ProductJobsTest& test, Backend&) { test.thread_starter().refuse = true; },
       "Vakro Photo: the job couldn't be started. Try again."},
      {"worker throws", "daduded", [](ProductJobsTest& test, Backend&) { test.job_workers->fault = true; },
       "Vakro Photo: the job stopped unexpectedly. Try again.",
       "internal error: std::runtime_error: scripted fault"},
  };
  for (const Row& row : rows) {
    const log::Capture capture;
    auto backend = settled_backend();
    row.arrange(*this, *backend);
    spawn_install_job(*backend, job_workers, row.id, false);
    workers.drain();
    workers.refuse = false;
    job_workers->fault = false;
    EXPECT_EQ(outcomes_of(backend->take_events()),
              (std::vector{events::JobOutcome{
                  .failed = true, .text = row.text, .product_id = std::string(row.id), .from_job = true}}))
        << row.name;
    EXPECT_TRUE(backend->shared()->running_jobs.copy().empty()) << row.name;
    EXPECT_TRUE(capture.contains(log::Level::Warn, kLogTarget, "job ended, failed: \"" + row.text + "\""))
        << row.name;
    EXPECT_EQ(job_end_lines(capture), 1u) << row.name;
    if (!row.logged.empty()) {
      EXPECT_TRUE(capture.contains(log::Level::Error, kLogTarget, row.logged)) << row.name;
    }
  }
}

// A log tells how each job ended, in one line however many its text has.
TEST(JobOutcome, EachEndIsOneLineOfTheLogWithItsOutcome) {
  struct Row {
    std::string_view name;
    bool failed;
    std::string text;
    log::Level level;
    std::string_view logged;
  };
  const std::vector<Row> rows = {
      {"done", false, "Vakro Photo installed: 1.0.0", log::Level::Info,
       "daduded: job ended, done: \"Vakro Photo installed: 1.0.0\""},
      {"failed", true, "Vakro Photo is running. Quit it, then try again.", log::Level::Warn,
       "daduded: job ended, failed: \"Vakro Photo is running. Quit it, then try again.\""},
      {"two lines", false, "restored\nregistration failed", log::Level::Info,
       "daduded: job ended, done: \"restored\\nregistration failed\""},
  };
  for (const Row& row : rows) {
    const log::Capture capture;
    BackendShared shared([] {}, store::Manifest{}, store::FeedThrottle{});
    post_job_outcome(shared, "daduded", row.failed, row.text);
    EXPECT_TRUE(capture.contains(row.level, kLogTarget, row.logged)) << row.name;
    EXPECT_EQ(job_end_lines(capture), 1u) << row.name;
    const std::vector<BackendEvent> events = *shared.events.lock();
    EXPECT_EQ(outcomes_of(events),
              (std::vector{events::JobOutcome{
                  .failed = row.failed, .text = row.text, .product_id = "daduded", .from_job = true}}))
        << row.name;
  }
}

TEST_F(ProductJobsTest, AProductMarkedByAnotherJobKeepsItsMark) {
  auto backend = settled_backend();
  auto other = std::make_shared<JobControl>(net::kTransferGoOn);
  backend->shared()->running_jobs.lock()->emplace("daduded", other);
  spawn_rollback_job(*backend, job_workers, "daduded");
  workers.drain();
  const auto outcomes = outcomes_of(backend->take_events());
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].text, "Vakro Photo is already being changed. Try again when that finishes.");
  EXPECT_TRUE(outcomes[0].from_job);
  EXPECT_EQ(backend->shared()->running_jobs.copy().at("daduded"), other);
  EXPECT_EQ(job_workers->ran, 0);
}

TEST_F(ProductJobsTest, WhileTheLauncherRestartsRemovalIsAnsweredAndRollbackDropped) {
  auto backend = settled_backend();
  backend->shared()->restarting = true;
  spawn_install_job(*backend, job_workers, "raded", true);
  spawn_rollback_job(*backend, job_workers, "raded");
  workers.drain();
  const auto outcomes = outcomes_of(backend->take_events());
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].text, "Vakro Launcher is restarting to finish its update. Try again once it's back.");
  EXPECT_EQ(job_workers->ran, 0);
}

TEST_F(ProductJobsTest, SelfUpdateNeedsAnIdentifiedCopyAndAnOffer) {
  auto backend = settled_backend();
  spawn_self_update_job(*backend, job_workers);
  services->launcher_install = LauncherInstallState{.kind = install_kind::Msi{}, .path = path("bin")};
  auto installed = settled_backend();
  spawn_self_update_job(*installed, job_workers);
  workers.drain();
  const std::vector<std::string> texts = {outcomes_of(backend->take_events()).at(0).text,
                                          outcomes_of(installed->take_events()).at(0).text};
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "this copy of Vakro Launcher can't update itself; download the new version instead",
                       "No launcher update is available"}));
  EXPECT_EQ(job_workers->ran, 0);
}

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
    posted.push_back(std::holds_alternative<progress::Downloading>(stage)
                         ? std::get<progress::Downloading>(stage).received
                         : 999);
  }
  EXPECT_EQ(posted, (std::vector<std::uint64_t>{0, 50, 100, 999}));
}

}  // namespace
}  // namespace vakro::backend::testing
