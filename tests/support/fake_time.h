#pragma once
// A clock that only moves when code under test sleeps on it, so waits of
// seconds pass at once. Each sleep is recorded, and `on_sleep` lets a test
// act at a chosen moment (a cancel in the middle of a wait, say). Meant for
// one thread: the code under test calls `sleep` on the thread it runs on.
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"

namespace vakro::testing {

class FakeTime final : public platform::Clock {
 public:
  std::int64_t unix_seconds() const override {
    return std::chrono::duration_cast<std::chrono::seconds>(monotonic_.time_since_epoch()).count();
  }
  std::chrono::steady_clock::time_point monotonic() const override { return monotonic_; }

  void sleep(std::chrono::milliseconds duration) {
    monotonic_ += duration;
    sleeps_.push_back(duration);
    if (on_sleep) on_sleep();
  }

  // Time passed since the clock was made.
  std::chrono::milliseconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(monotonic_.time_since_epoch());
  }
  const std::vector<std::chrono::milliseconds>& sleeps() const { return sleeps_; }

  std::function<void()> on_sleep;

 private:
  std::chrono::steady_clock::time_point monotonic_{};
  std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace vakro::testing
