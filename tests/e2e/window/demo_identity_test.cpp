// The demo copy's maker key is built into the demo launcher only.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/read_file.h"

namespace vakro::e2e {
namespace {

TEST(DemoIdentity, TheDemoKeyIsInTheDemoLauncherOnly) {
  const std::string product = test_support::read_file(VAKRO_PRODUCT_LAUNCHER);
  const std::string demo = test_support::read_file(VAKRO_DEMO_LAUNCHER);
  const std::string demo_key = VAKRO_DEMO_KEY_TEXT;
  const std::string product_key = VAKRO_PRODUCT_KEY_TEXT;
  ASSERT_EQ(demo_key.size(), 88u);
  ASSERT_NE(demo_key, product_key);
  EXPECT_TRUE(demo.contains(demo_key));
  EXPECT_FALSE(product.contains(demo_key));
  EXPECT_TRUE(product.contains(product_key));
  EXPECT_FALSE(demo.contains(product_key));
}

}  // namespace
}  // namespace vakro::e2e
