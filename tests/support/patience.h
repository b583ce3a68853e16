#pragma once
// How long a whole-window test lets its passes run while it waits for what
// it needs (fonts settled, a picture decoded, a screenshot taken): a minute
// from when it was made. It ends a test whose window is stuck, never one
// whose machine is slow; a count of passes would, as passes come faster
// than a loaded atlas or decode thread finishes.
#include <chrono>

namespace vakro::test_support {

class Patience {
 public:
  [[nodiscard]] bool lasts() const { return std::chrono::steady_clock::now() < until_; }

 private:
  std::chrono::steady_clock::time_point until_ = std::chrono::steady_clock::now() + std::chrono::minutes(1);
};

}  // namespace vakro::test_support
