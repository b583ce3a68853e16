/*
 * Checks where the launcher keeps its data, cache, apps and screenshots: in the per-user folder,
 * beside the program when a marker file is there, or in the temporary folder. FolderSources hands
 * the system's answers to the code as functions, so the tests swap in folders of their own and
 * look at the paths returned. The parameterized test first plants something at the temporary
 * folder's usual name. The last tests cover which ids and names may become part of a path.
 */
#include "store/user_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "base/log.h"
#include "platform/system_fakes.h"
#include "platform/text_file.h"
#include "support/named_rows.h"

namespace vakro::store {
namespace {

namespace fs = std::filesystem;
using rows::PrintTo;

class UserFolders : public testing::Test {
 protected:
  fs::path path(std::string_view name) const { return folder_.path() / name; }

  // The program runs from "bin"; local application data is "local".
  FolderSources sources() const {
    // Both functions capture this, so they must not outlive the fixture. The program file itself
    // is not created; its folder is what counts.
    return {.executable_path = [this] { return std::optional(path("bin/VakroLauncher")); },
            .local_app_data = [this] { return std::optional(path("local")); }};
  }

  // Creates bin for the marker files but not local, whose absence a test checks to show that
  // resolving creates nothing.
  void SetUp() override { fs::create_directory(path("bin")); }

 private:
  platform::testing::TemporaryFolder folder_;
};

TEST_F(UserFolders, WithoutAMarkerOneLocalFolderHoldsDataAndCache) {
  const auto dirs = resolve_user_dirs(sources());
  ASSERT_TRUE(dirs.has_value());
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(*dirs, (UserDirs{path("local/VeZuzorari"), path("local/VeZuzorari")}));
  EXPECT_EQ(installed_manifest_path(*dirs), path("local/VeZuzorari/installed.json"));
  EXPECT_EQ(release_cache_path(*dirs), path("local/VeZuzorari/releases.json"));
  EXPECT_EQ(feed_throttle_path(*dirs), path("local/VeZuzorari/feed-throttle.json"));
  EXPECT_EQ(logs_dir(*dirs), path("local/VeZuzorari/logs"));
  EXPECT_FALSE(fs::exists(path("local")));
}

// The marker is empty in both forms, so its presence alone switches the mode.
TEST_F(UserFolders, AMarkerFileOrALinkToOneMakesTheProgramPortable) {
  const UserDirs portable{path("bin/VeZuzorariData/data"), path("bin/VeZuzorariData/cache")};
  ASSERT_TRUE(platform::write_file_atomically(path("elsewhere/marker"), "").has_value());
  fs::create_symlink(path("elsewhere/marker"), path("bin/portable.txt"));
  EXPECT_EQ(resolve_user_dirs(sources()), portable);

  // Removes the link itself, not its target, so that a regular file can take its place.
  fs::remove(path("bin/portable.txt"));
  ASSERT_TRUE(platform::write_file_atomically(path("bin/portable.txt"), "").has_value());
  EXPECT_EQ(portable_data_root(sources()), path("bin/VeZuzorariData"));
  EXPECT_EQ(resolve_user_dirs(sources()), portable);
}

// The marker must lead to a file: a folder of that name does not count, nor does a link whose
// target is missing.
TEST_F(UserFolders, AMarkerFolderOrADanglingLinkDoesNot) {
  fs::create_directory(path("bin/portable.txt"));
  EXPECT_EQ(portable_data_root(sources()), std::nullopt);
  fs::remove(path("bin/portable.txt"));
  fs::create_symlink(path("missing"), path("bin/portable.txt"));
  EXPECT_EQ(portable_data_root(sources()), std::nullopt);
}

TEST_F(UserFolders, WithoutLocalApplicationDataResolvingFails) {
  FolderSources none = sources();
  none.local_app_data = [] { return std::optional<fs::path>(); };
  EXPECT_EQ(resolve_user_dirs(none), std::unexpected(std::string("no per-user data folder on this system")));
  EXPECT_EQ(apps_root_dir(none), std::unexpected(std::string("No per-user application data folder")));

  // The local folder is asked for twice, first for the data and then for the cache. Failing on the
  // second call shows that the error names the cache.
  int calls = 0;
  FolderSources second_fails = sources();
  second_fails.local_app_data = [&] { return ++calls == 1 ? std::optional(path("local")) : std::nullopt; };
  EXPECT_EQ(resolve_user_dirs(second_fails),
            std::unexpected(std::string("no per-user cache folder on this system")));

  const auto roots = apps_root_dir(sources());
  ASSERT_TRUE(roots.has_value());
  EXPECT_EQ(*roots, std::pair(path("local/vakro/apps"), path("local/applications")));
}

// plant may put something at the usual folder name before the call; reused tells whether that very
// path must be the one chosen.
struct TemporaryFolderRow {
  std::string_view name;
  std::function<void(const fs::path&)> plant;
  bool reused;
};

class TemporaryFolderOfOthers : public testing::TestWithParam<TemporaryFolderRow> {
 protected:
  platform::testing::TemporaryFolder temporary_;
};

// Anyone may write to the temporary folder: only a real folder of this user
// is taken, and it is made private.
TEST_P(TemporaryFolderOfOthers, IsNeverUsed) {
  const TemporaryFolderRow& row = GetParam();
  // Giving a folder to another user needs root, so without it the row is skipped; the text must
  // match the row's name below.
  if (::geteuid() != 0 && row.name == "OwnedByAnotherUser")
    GTEST_SKIP() << "needs root to give a folder away";
  const fs::path shared = temporary_.path() / "vezuzorari";
  row.plant(shared);
  // Must exist before the call below, or the warning would go uncaptured.
  log::Capture capture;
  const UserDirs dirs = temporary_user_dirs({.temporary_folder = [&] { return temporary_.path(); }});

  // Taken from the result, since a refused folder leads to another one whose suffix the test
  // cannot know beforehand.
  const fs::path base = dirs.data.parent_path();
  EXPECT_EQ(dirs, user_dirs_for(base));
  struct stat entry {};
  // lstat does not follow links, so a link to a folder fails the directory check below instead of
  // passing as its target.
  ASSERT_EQ(::lstat(base.c_str(), &entry), 0);
  EXPECT_TRUE(S_ISDIR(entry.st_mode));
  EXPECT_EQ(entry.st_uid, ::geteuid());
  // The mask takes in the setuid, setgid and sticky bits, so the mode must be exactly 0700.
  EXPECT_EQ(entry.st_mode & 07777, 0700u);
  if (row.reused) {
    EXPECT_EQ(base, shared);
  } else {
    EXPECT_EQ(base.parent_path(), temporary_.path());
    EXPECT_TRUE(base.filename().string().starts_with("vezuzorari-")) << base;
    EXPECT_TRUE(capture.contains(log::Level::Warn, "brusvorn_launcher_native::backend",
                                 "not keeping files in " + shared.string()));
  }
}

// Where nothing was planted, the usual name is created and counts as reused. The open folder
// starts with mode 0777 and must end with 0700. The link is refused although its target is this
// user's own real folder.
INSTANTIATE_TEST_SUITE_P(
    Rows, TemporaryFolderOfOthers,
    testing::Values(TemporaryFolderRow{"Missing", [](const fs::path&) {}, true},
                    TemporaryFolderRow{"OwnOpenFolderIsClosed",
                                       [](const fs::path& at) {
                                         fs::create_directory(at);
                                         fs::permissions(at, fs::perms::all);
                                       },
                                       true},
                    TemporaryFolderRow{"ALinkToAFolder",
                                       [](const fs::path& at) {
                                         fs::create_directory(at.parent_path() / "elsewhere");
                                         fs::create_directory_symlink(at.parent_path() / "elsewhere", at);
                                       },
                                       false},
                    TemporaryFolderRow{"AFile", [](const fs::path& at) { std::ofstream(at) << "x"; }, false},
                    TemporaryFolderRow{"OwnedByAnotherUser",
                                       [](const fs::path& at) {
                                         fs::create_directory(at);
                                         // The row runs as root, so owner 65534 differs from the
                                         // effective user. ASSERT_EQ leaves the lambda, not the
                                         // test, when chown fails.
                                         ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
                                       },
                                       false}),
    rows::row_name<TemporaryFolderRow>);

TEST(UserDirsFor, SplitsABaseIntoDataAndCache) {
  EXPECT_EQ(user_dirs_for("/t/vezuzorari"), (UserDirs{"/t/vezuzorari/data", "/t/vezuzorari/cache"}));
}

// The one rule for ids in paths and registry keys; the pictures' folders
// ask more of them (below).
TEST(SafeProductId, IsOneTo128LettersDigitsHyphensOrUnderscores) {
  for (const std::string& id : {std::string("daduded"), std::string("Vakro_Photo-2"), std::string(128, 'a')})
    EXPECT_TRUE(is_safe_product_id(id)) << id;
  // The length of 3 keeps the zero byte in the last string; without it the string would end at the
  // a and be a valid id.
  for (const std::string& id : {std::string(), std::string(129, 'a'), std::string("a.b"), std::string("a b"),
                                std::string("a/b"), std::string("\xc3\xa4"), std::string("a\0b", 3)})
    EXPECT_FALSE(is_safe_product_id(id)) << id;
}

TEST(ScreenshotCachePath, IsBuiltOnlyFromAProductIdAndAPlainName) {
  const UserDirs dirs{"/d", "/c"};
  EXPECT_EQ(screenshot_cache_path(dirs, "vuzidoz", "main-window_2"),
            fs::path("/c/screenshots/vuzidoz/main-window_2.jpg"));
  // Stricter than is_safe_product_id, which accepts capitals: Vuzidoz is refused here. con, nul
  // and Aux.main are built on names that Windows reserves for devices, and Windows drops a
  // trailing dot, so "shot." would not keep its name there.
  const struct {
    std::string_view id;
    std::string_view name;
  } refused[] = {
      {"", "a"},
      {"Vuzidoz", "a"},
      {"../x", "a"},
      {"a/b", "a"},
      {std::string_view("a\0b", 3), "a"},
      {"vuzidoz", ""},
      {"vuzidoz", ".."},
      {"vuzidoz", "../../x"},
      {"vuzidoz", "a/b"},
      {"vuzidoz", ".hidden"},
      {"vuzidoz", "a\\b"},
      {"con", "a"},
      {"vuzidoz", "nul"},
      {"vuzidoz", "Aux.main"},
      {"vuzidoz", "shot."},
  };
  for (const auto& r : refused)
    EXPECT_EQ(screenshot_cache_path(dirs, r.id, r.name), std::nullopt) << r.id << " " << r.name;
  EXPECT_TRUE(screenshot_cache_path(dirs, std::string(128, 'a'), std::string(128, 'b')).has_value());
  EXPECT_FALSE(screenshot_cache_path(dirs, std::string(129, 'a'), "b").has_value());
}

}  // namespace
}  // namespace vakro::store
