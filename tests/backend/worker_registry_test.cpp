/*
 * Exercises the worker registry with real threads: faults, refused starts, thread names and the
 * removal of ended workers. A gate holds workers at a known point so that counts can be checked
 * before they finish, and drain() comes before reading what they wrote. Guards held by the
 * closures count releases.
 */
#include "backend/worker_registry.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include <pthread.h>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "backend/on_exit.h"
#include "base/log.h"

namespace vakro::backend {
namespace {

TEST(WorkerRegistry, AFaultEndsOnlyItsWorkerAndWhatItOwnsIsReleasedAnyway) {
  testing::TestWorkers workers;
  testing::Gate gate;
  std::atomic<int> released{0};
  std::atomic<int> ran{0};
  log::Capture capture;
  gate.close();
  EXPECT_TRUE(workers.spawn([guard = OnExit([&] { ++released; }), &gate] {
    gate.pass();
    throw std::runtime_error("bad record");
  }));
  EXPECT_TRUE(workers.spawn([guard = OnExit([&] { ++released; }), &gate, &ran] {
    gate.pass();
    ++ran;
  }));
  workers.refuse = true;
  EXPECT_FALSE(workers.spawn([guard = OnExit([&] { ++released; }), &ran] { ++ran; }));
  // The gate is still closed, so the two started workers keep their guards and this release can
  // only come from the refused closure.
  EXPECT_EQ(released, 1);  // the refused one, at once
  gate.open();
  workers.drain();
  EXPECT_EQ(workers.size(), 0u);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(released, 3);
  EXPECT_TRUE(
      capture.contains(log::Level::Error, kLogTarget, "internal error: std::runtime_error: bad record"));
  EXPECT_TRUE(capture.contains(log::Level::Error, kLogTarget, "could not start a worker thread"));
}

TEST(WorkerRegistry, AWorkerRunsUnderTheNameItWasGiven) {
  testing::TestWorkers workers;
  std::string seen;
  EXPECT_TRUE(workers.spawn(
      [&] {
        // Linux allows 15 characters and a terminator for a thread name.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        seen = name;
      },
      "vakro-check"));
  workers.drain();
  EXPECT_EQ(seen, "vakro-check");
}

TEST(WorkerRegistry, EndedWorkersAreReapedAsOthersEndOrStart) {
  testing::TestWorkers workers;
  testing::Gate gate;
  gate.close();
  EXPECT_TRUE(workers.spawn([&] { gate.pass(); }));
  // One worker stays blocked while 200 short ones come and go, so a small size shows reaping
  // without a drain.
  for (int i = 0; i < 200; ++i) {
    EXPECT_TRUE(workers.spawn([] {}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_LT(workers.size(), 20u);
  gate.open();
  workers.drain();
  EXPECT_EQ(workers.size(), 0u);
}

}  // namespace
}  // namespace vakro::backend
