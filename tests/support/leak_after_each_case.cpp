// Linked into every test program of the sanitizer tree, which runs a program's
// cases in one process: LeakSanitizer's check at exit decides, but its report
// names only where the memory was allocated, which may be a worker thread or
// deep in a library. So after each case the heap is checked too, and the
// first case after which unreachable memory shows is named. Later cases are
// not checked: each check reports every leak again.
#include <sanitizer/lsan_interface.h>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

class LeakAfterEachCase final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (seen_ || __lsan_do_recoverable_leak_check() == 0) return;
    seen_ = true;
    std::fprintf(stderr, "LeakSanitizer: memory leaked in the case %s.%s\n", info.test_suite_name(),
                 info.name());
  }

 private:
  bool seen_ = false;
};

[[maybe_unused]] const bool kChecked = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new LeakAfterEachCase);
  return true;
}();

}  // namespace
