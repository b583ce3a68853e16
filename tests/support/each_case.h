#pragma once
// Process-wide state put back before every test case, so that the cases of
// a program pass alike when each runs in a process of its own and when the
// whole program runs in one process, in any order.
#include <functional>
#include <utility>

#include <gtest/gtest.h>

namespace vakro::test_support {

class ResetBeforeEachCase final : public ::testing::EmptyTestEventListener {
 public:
  explicit ResetBeforeEachCase(std::function<void()> reset) : reset_(std::move(reset)) {}
  void OnTestStart(const ::testing::TestInfo&) override { reset_(); }

 private:
  std::function<void()> reset_;
};

// Registers `reset` with the program's test runner; meant for a namespace-
// scope constant, so that it is in place before the first case runs:
//   const bool kFresh = test_support::reset_before_each_case([] { ... });
inline bool reset_before_each_case(std::function<void()> reset) {
  // The runner owns its listeners.
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachCase(std::move(reset)));
  return true;
}

}  // namespace vakro::test_support
