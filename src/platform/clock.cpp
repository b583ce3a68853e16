/*
 * Implements the clock interface over the standard clocks, and pairs the shared instance with a
 * real sleep.
 */
#include "platform/clock.h"

#include <thread>

namespace vakro::platform {

std::int64_t unix_seconds_at(std::chrono::system_clock::time_point time) {
  // The cast cuts toward zero, so 1.5 seconds before 1970 gives -1, not -2.
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

std::int64_t SystemClock::unix_seconds() const {
  return unix_seconds_at(std::chrono::system_clock::now());
}

std::chrono::steady_clock::time_point SystemClock::monotonic() const {
  return std::chrono::steady_clock::now();
}

Clock& system_clock() {
  // Built on the first call, even when threads race for it.
  static SystemClock clock;
  return clock;
}

WaitClock system_wait_clock() {
  return {.clock = &system_clock(),
          .sleep = [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }};
}

}  // namespace vakro::platform
