// The signals that ask the process to end, raised in this test program:
// without the watch each of them would end it.
#include "platform/termination_signals.h"

#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "support/patience.h"

namespace vakro::platform {
namespace {

// What the watch's callback saw, and on which thread.
struct Requests {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<int> signals;
  std::optional<std::thread::id> thread;

  TerminationSignals::Request callback() {
    return [this](int signal) {
      const std::lock_guard lock(mutex);
      signals.push_back(signal);
      thread = std::this_thread::get_id();
      arrived.notify_all();
    };
  }
  // Waits for `count` requests, a minute at most.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    for (const test_support::Patience patience; patience.lasts();) {
      if (signals.size() >= count) return true;
      arrived.wait_for(lock, std::chrono::milliseconds(50));
    }
    return signals.size() >= count;
  }
};

TEST(TerminationSignals, EachSignalBecomesARequestOnTheWatchsOwnThread) {
  const struct {
    int signal;
    const char* name;
  } rows[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Requests requests;
    auto watch = TerminationSignals::start(requests.callback());
    ASSERT_TRUE(watch) << watch.error();
    ASSERT_EQ(::raise(row.signal), 0);
    ASSERT_TRUE(requests.wait_for(1));
    EXPECT_EQ(requests.signals, std::vector<int>{row.signal});
    EXPECT_NE(requests.thread, std::this_thread::get_id());
    EXPECT_EQ(signal_name(row.signal), row.name);
  }
}

// Signals sent faster than the callback takes them are all told, in order.
TEST(TerminationSignals, SignalsInARowAreEachTold) {
  Requests requests;
  auto watch = TerminationSignals::start(requests.callback());
  ASSERT_TRUE(watch) << watch.error();
  for (const int signal : {SIGHUP, SIGTERM, SIGTERM, SIGINT}) ASSERT_EQ(::raise(signal), 0);
  ASSERT_TRUE(requests.wait_for(4));
  EXPECT_EQ(requests.signals, (std::vector<int>{SIGHUP, SIGTERM, SIGTERM, SIGINT}));
}

TEST(TerminationSignals, OneWatchAtATimeAndTheHandlingBeforeComesBack) {
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Requests requests;
    auto watch = TerminationSignals::start(requests.callback());
    ASSERT_TRUE(watch) << watch.error();
    const auto second = TerminationSignals::start([](int) {});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "the signals are watched already");
    ASSERT_EQ(::raise(SIGTERM), 0);  // the first watch still has them
    EXPECT_TRUE(requests.wait_for(1));
    watch->reset();
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
  }
}

}  // namespace
}  // namespace vakro::platform
