/*
 * Checks that saturating addition and subtraction clamp to the limits of their integer type
 * instead of wrapping, and that they also work in constant expressions.
 */
#include "base/saturating.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace vakro {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t kMaxUnsigned = std::numeric_limits<std::uint64_t>::max();

TEST(Saturating, SignedSumsAndDifferencesStopAtTheEnds) {
  static_assert(saturating_add<std::int64_t>(40, 2) == 42);
  static_assert(saturating_sub<std::int64_t>(40, -2) == 42);
  EXPECT_EQ(saturating_add(kMax, std::int64_t{1}), kMax);
  EXPECT_EQ(saturating_add(kMin, std::int64_t{-1}), kMin);
  // Operands of opposite sign cannot overflow, so the exact sum is expected here, not a limit.
  EXPECT_EQ(saturating_add(kMax, kMin), -1);
  EXPECT_EQ(saturating_sub(kMax, std::int64_t{-1}), kMax);
  EXPECT_EQ(saturating_sub(kMin, std::int64_t{1}), kMin);
  // The true result is 2^63, one more than kMax, so negating the lowest value must clamp too.
  EXPECT_EQ(saturating_sub(std::int64_t{0}, kMin), kMax);
}

TEST(Saturating, UnsignedSumsStopAtTheTopAndDifferencesAtZero) {
  EXPECT_EQ(saturating_add(kMaxUnsigned - 1, std::uint64_t{5}), kMaxUnsigned);
  EXPECT_EQ(saturating_add(std::numeric_limits<std::uint32_t>::max(), 1U),
            std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(saturating_sub(std::uint64_t{3}, std::uint64_t{5}), 0U);
}

}  // namespace
}  // namespace vakro
