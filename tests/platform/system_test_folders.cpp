/*
 * Checks which per-user and temporary folders come out of the environment variables. The folder
 * tests change variables through one Environment and ask again, so the expected answers hold only
 * if each call reads the current environment.
 */
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "platform/system_fakes.h"
#include "platform/system_registry.h"

namespace vakro::platform {
namespace {

using testing::Environment;

TEST(UserFoldersTest, FollowTheXdgVariablesOrTheHomeFolder) {
  Environment environment;
  environment.set("HOME", "/home/u");
  environment.set("XDG_DATA_HOME", "/data");
  environment.set("XDG_CACHE_HOME", "relative");
  environment.set("XDG_STATE_HOME", nullptr);
  EXPECT_EQ(data_home(), std::filesystem::path("/data"));
  // A relative value counts as unset, so the cache folder falls back to the one under HOME.
  EXPECT_EQ(cache_home(), std::filesystem::path("/home/u/.cache"));
  EXPECT_EQ(state_home(), std::filesystem::path("/home/u/.local/state"));

  environment.set("XDG_DATA_HOME", "");
  EXPECT_EQ(data_home(), std::filesystem::path("/home/u/.local/share"));
  environment.set("HOME", nullptr);
  // With XDG_DATA_HOME empty and HOME unset there is nothing to build on, so the result is nullopt
  // rather than a relative path.
  EXPECT_EQ(data_home(), std::nullopt);
  EXPECT_EQ(registry_folder(), std::nullopt);

  environment.set("XDG_DATA_HOME", "/data");
  EXPECT_EQ(registry_folder(), std::filesystem::path("/data/vakro-registry"));
}

TEST(UserFoldersTest, TemporaryFolderTakesOnlyAnAbsoluteTmpdir) {
  Environment environment;
  environment.set("TMPDIR", "/var/tmp/mine");
  EXPECT_EQ(temporary_folder(), std::filesystem::path("/var/tmp/mine"));
  environment.set("TMPDIR", "tmp");
  EXPECT_EQ(temporary_folder(), std::filesystem::path("/tmp"));
  environment.set("TMPDIR", nullptr);
  EXPECT_EQ(temporary_folder(), std::filesystem::path("/tmp"));
}

TEST(UserFoldersTest, ExecutablePathIsThisTestProgram) {
  const auto path = executable_path();
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(path->is_absolute());
  EXPECT_EQ(path->filename(), "vakro_platform_system_tests");
}

}  // namespace
}  // namespace vakro::platform
