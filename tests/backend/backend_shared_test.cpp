/*
 * Checks on a bare BackendShared that a detected install is found by its whole id only, so "rade"
 * doesn't find "raded", and that clearing a busy mark leaves other products' marks and ignores an
 * unknown id.
 */
#include "backend/backend_shared.h"

#include <gtest/gtest.h>

namespace vakro::backend {
namespace {

TEST(SharedState, ReadsOneInstallAndClearsOneMark) {
  BackendShared shared({}, {}, {});
  shared.detected_installs.lock()->insert_or_assign("raded", DetectedInstall{.location = "C:\\r.exe"});
  EXPECT_EQ(detected_install_of(shared, "raded"), (DetectedInstall{.location = "C:\\r.exe"}));
  EXPECT_EQ(detected_install_of(shared, "rade"), std::nullopt);

  *shared.screenshot_fetches.lock() = {"raded", "zidov"};
  clear_busy_mark(shared, "raded");
  clear_busy_mark(shared, "missing");
  EXPECT_EQ(shared.screenshot_fetches.copy(), ProductSet{"zidov"});
}

}  // namespace
}  // namespace vakro::backend
