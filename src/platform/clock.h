#pragma once
// The clock seam: wall time in Unix seconds and a monotonic clock for
// intervals. Code that needs time takes a Clock, so tests can set it; code
// that waits takes a WaitClock, so tests need not wait.
#include <chrono>
#include <cstdint>
#include <functional>

namespace vakro::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 00:00:00 UTC.
  [[nodiscard]] virtual std::int64_t unix_seconds() const = 0;
  // Never goes back; only differences between readings mean anything.
  [[nodiscard]] virtual std::chrono::steady_clock::time_point monotonic() const = 0;
};

class SystemClock final : public Clock {
 public:
  [[nodiscard]] std::int64_t unix_seconds() const override;
  [[nodiscard]] std::chrono::steady_clock::time_point monotonic() const override;
};

// The process's system clock; callable from any thread.
Clock& system_clock();

// How waits pass: the clock seam's monotonic readings and a sleep. Tests
// pass a clock that their sleep moves.
struct WaitClock {
  const Clock* clock = nullptr;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The system clock and a real sleep.
[[nodiscard]] WaitClock system_wait_clock();

// Whole seconds since 1970 at `time`, the fraction cut off toward zero.
[[nodiscard]] std::int64_t unix_seconds_at(std::chrono::system_clock::time_point time);

}  // namespace vakro::platform
