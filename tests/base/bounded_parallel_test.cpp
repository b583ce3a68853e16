// The shared runner of parallel fetch jobs.
#include "base/bounded_parallel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <set>
#include <stdexcept>

namespace vakro {
namespace {

// Records how one run used its threads: the ids seen, the jobs running now and the highest number
// that ran together. The mutex guards only the set; the counters are atomic, so jobs overlap
// outside the lock.
struct Tally {
  std::mutex mutex;
  std::condition_variable arrived;
  std::set<std::thread::id> threads;
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  // A job waits (a while at most) until this many workers have taken one,
  // so a worker started late on a busy machine still finds work.
  std::size_t expected_workers = 0;

  int run(std::size_t index) {
    {
      std::unique_lock lock(mutex);
      threads.insert(std::this_thread::get_id());
      arrived.notify_all();
      // The time limit turns too few workers into a failed expectation instead of a hang.
      arrived.wait_for(lock, std::chrono::seconds(5), [&] { return threads.size() >= expected_workers; });
    }
    const int now = ++running;
    // Raises the peak without a lock: a failed exchange reloads seen, and the loop ends once the
    // stored peak is at least now.
    for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
    }
    // The pause makes jobs overlap, so a run above the bound would show in the peak.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --running;
    return static_cast<int>(index) * 10;
  }
};

TEST(BoundedParallel, NoJobsStartsNoWorker) {
  bool called = false;
  const auto ran = run_bounded_parallel<int>(
      0,
      [&](std::size_t) {
        called = true;
        return 0;
      },
      [&](std::size_t, int) { called = true; }, "fault");
  EXPECT_TRUE(ran);
  EXPECT_FALSE(called);
}

// workers is the smaller of jobs and the bound: 7 jobs under a bound of 4 use 4 threads, 3 jobs
// use 3.
struct Bound {
  std::size_t jobs;
  std::size_t max_workers;
  std::size_t workers;
};

TEST(BoundedParallel, EveryJobRunsOnceOnNoMoreWorkersThanTheBound) {
  for (const Bound& row :
       {Bound{.jobs = 7, .max_workers = kMaxParallelFetches, .workers = 6},
        Bound{.jobs = 7, .max_workers = 4, .workers = 4}, Bound{.jobs = 3, .max_workers = 4, .workers = 3}}) {
    SCOPED_TRACE(testing::Message() << row.jobs << " jobs, at most " << row.max_workers);
    Tally tally;
    tally.expected_workers = row.workers;
    // No lock guards this map, so the test relies on outcomes being handed over one at a time.
    std::map<std::size_t, int> received;
    const auto ran = run_bounded_parallel<int>(
        row.jobs, [&](std::size_t index) { return tally.run(index); },
        [&](std::size_t index, int outcome) { received.emplace(index, outcome); }, "fault", row.max_workers);
    EXPECT_TRUE(ran);
    EXPECT_EQ(tally.threads.size(), row.workers);
    EXPECT_LE(tally.peak.load(), static_cast<int>(row.workers));
    ASSERT_EQ(received.size(), row.jobs);
    for (const auto& [index, outcome] : received) EXPECT_EQ(outcome, static_cast<int>(index) * 10);
  }
}

TEST(BoundedParallel, AFaultFailsAfterTheOtherJobs) {
  std::set<std::size_t> received;
  const auto ran = run_bounded_parallel<int>(
      9,
      [](std::size_t index) {
        // The text of this exception is not passed on; the caller gets the fault text given to the
        // runner.
        if (index == 2) throw std::runtime_error("boom");
        return 0;
      },
      [&](std::size_t index, int) { received.insert(index); }, "worker stopped");
  EXPECT_EQ(ran.error(), "worker stopped");
  EXPECT_EQ(received.size(), 8u);
  EXPECT_FALSE(received.contains(2));
}

}  // namespace
}  // namespace vakro
