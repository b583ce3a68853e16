#include "base/bilingual.h"

#include <gtest/gtest.h>

namespace vakro {
namespace {

TEST(BilingualTest, JoinsEnglishAndArabicWithASlash) {
  EXPECT_EQ(bilingual("Update failed", "فشل التحديث"), "Update failed / فشل التحديث");
  // Empty halves keep the separator so the layout stays recognisable.
  EXPECT_EQ(bilingual("", ""), " / ");
}

}  // namespace
}  // namespace vakro
