#pragma once
// The clock seam: wall time in Unix seconds and a monotonic clock for
// intervals. Code that needs time takes a Clock, so tests can set it.
#include <chrono>
#include <cstdint>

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

}  // namespace vakro::platform
