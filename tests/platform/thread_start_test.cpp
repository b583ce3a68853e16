/*
 * Checks that an exception leaving a thread's body is logged, ends that thread alone and runs its
 * fault guard, and that stop requests and the background priority reach the thread. Log lines are
 * read from a Capture made before the thread starts, and results are read only after the thread
 * has been joined.
 */
#include "platform/thread_start.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/log.h"

namespace vakro::platform {
namespace {

constexpr std::string_view kTarget = "vakro::thread_start_test";

struct Fault {
  const char* name;
  std::function<void()> body;
  const char* logged;  // nullptr: the body returns and nothing is logged
};

TEST(ThreadStart, AnEscapingFaultIsLoggedEndsOnlyItsThreadAndRunsItsGuard) {
  const Fault faults[] = {
      {"returns", [] {}, nullptr},
      {"standard", [] { throw std::runtime_error("disk gone"); },
       "internal error: std::runtime_error: disk gone"},
      {"other", [] { throw 42; }, "internal error: int"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    const log::Capture capture;
    std::atomic<int> guarded = 0;
    {
      // The inner block ends the jthread's life, which joins it, so the guard has finished
      // counting before the checks below.
      std::jthread thread = start_thread({.name = "vakro-test",
                                          .log_target = std::string(kTarget),
                                          .body = [&](std::stop_token) { fault.body(); },
                                          .on_fault = [&] { ++guarded; }});
    }
    EXPECT_EQ(guarded, fault.logged ? 1 : 0);
    if (fault.logged) {
      EXPECT_TRUE(capture.contains(log::Level::Error, kTarget, fault.logged));
    } else {
      EXPECT_TRUE(capture.records().empty());
    }
  }
}

TEST(ThreadStart, AFaultInTheGuardIsLoggedAndGoesNoFurther) {
  const log::Capture capture;
  FaultGuard guard = [] { throw std::logic_error("guard failed"); };
  EXPECT_FALSE(run_guarded(
      kTarget, [] { throw std::runtime_error("body failed"); }, &guard));
  EXPECT_TRUE(capture.contains(log::Level::Error, kTarget, "body failed"));
  EXPECT_TRUE(capture.contains(log::Level::Error, kTarget, "guard failed"));
}

TEST(ThreadStart, TheStopTokenReachesTheBody) {
  std::atomic<bool> stopped = false;
  {
    // The body loops until a stop is requested. The jthread's destructor makes that request and
    // then joins, so a token that was not passed on would hang the test here.
    std::jthread thread = start_thread({.body = [&](std::stop_token stop) {
      while (!stop.stop_requested()) std::this_thread::yield();
      stopped = true;
    }});
  }
  EXPECT_TRUE(stopped);
}

// A background thread yields the processor to the window thread; others
// keep the process's priority.
TEST(ThreadStart, ABackgroundThreadRunsAtALowerPriority) {
  const int own = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background);
    // Outside the nice range of -20 to 19, so a body that did not run cannot match.
    int seen = -100;
    start_thread(
        {.body = [&](std::stop_token) { seen = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); },
         .background = background})
        .join();
    // A higher nice value means a lower priority, and 19 is the ceiling: from 0 the thread goes to
    // 10, from 15 to 19.
    EXPECT_EQ(seen, background ? std::min(own + 10, 19) : own);
  }
}

}  // namespace
}  // namespace vakro::platform
