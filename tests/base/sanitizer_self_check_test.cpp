// Two planted faults for the sanitizer tree only, disabled so that no normal
// run meets them. scripts/sanitize-self-check runs this program's grouped
// entry with them switched on (GTEST_ALSO_RUN_DISABLED_TESTS), one at a
// time, and expects the entry to fail and its output to name the case.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace vakro {
namespace {

TEST(SanitizerSelfCheck, DISABLED_PlantedLeak) {
  void* volatile block = std::malloc(64);
  std::memset(block, 1, 64);
  block = nullptr;  // the only pointer to it is gone
  EXPECT_EQ(block, nullptr);
}

TEST(SanitizerSelfCheck, DISABLED_PlantedHeapOverflow) {
  char* volatile bytes = static_cast<char*>(std::malloc(16));
  const volatile int past_the_end = 16;
  bytes[past_the_end] = 1;
  std::free(bytes);
}

}  // namespace
}  // namespace vakro
