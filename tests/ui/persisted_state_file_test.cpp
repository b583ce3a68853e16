// The persisted-state file as a user's disk may hold it: missing, sound,
// unparsable, too large, a FIFO or a link in its place.
#include "ui/toolkit/persisted_state_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "base/log.h"
#include "platform/text_file.h"
#include "support/temporary_folder.h"

namespace vakro::ui {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "vakro::test::state";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct stat status_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status;
}

// Whatever stood there is kept under the second name, untouched, and the
// first save puts a sound file in its place.
TEST(PersistedStateFile, WhatCannotBeReadIsKeptAndLoggedThenReplaced) {
  struct Row {
    std::string_view name;
    std::function<void(const fs::path&)> plant;
    std::string_view logged;
  };
  const Row rows[] = {
      {"does not parse",
       [](const fs::path& file) { std::ofstream(file) << "{ \"window\": \"1,2,3,4\" } trailing"; }, ": "},
      {"over the size cap",
       [](const fs::path& file) {
         std::ofstream(file) << "{}";
         fs::resize_file(file, 9 * 1024 * 1024);
       },
       ": more than 8388608 bytes, not read"},
      {"a FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
       ": unreadable (not an ordinary file)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test_support::TemporaryFolder folder;
    const fs::path file = folder.path() / "window-state.txt";
    const fs::path kept = folder.path() / "window-state.txt.rejected";
    row.plant(file);
    const struct stat planted = status_of(file);

    log::Capture capture;
    PersistedStateFile stored = PersistedStateFile::open(file, kTarget);
    EXPECT_EQ(stored.state().size(), 0u);
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_TRUE(capture.contains(log::Level::Warn, kTarget, file.string() + std::string(row.logged)))
        << capture.records()[0].message;
    EXPECT_TRUE(capture.contains(log::Level::Warn, kTarget, "; the file is kept as " + kept.string()));

    stored.state().set_text("settings", "{}");
    ASSERT_TRUE(stored.save().has_value());
    EXPECT_EQ(read_file(file), "{\r\n    \"settings\": \"{}\",\r\n}");
    const struct stat rejected = status_of(kept);
    EXPECT_EQ(rejected.st_ino, planted.st_ino);  // the same file, by a second name
    EXPECT_EQ(rejected.st_size, planted.st_size);
  }
}

TEST(PersistedStateFile, ALinkInItsPlaceIsNeitherFollowedNorReplaced) {
  test_support::TemporaryFolder folder;
  const fs::path target = folder.write("elsewhere.txt", "{ \"settings\": \"x\" }");
  const fs::path file = folder.path() / "window-state.txt";
  fs::create_symlink(target, file);
  log::Capture capture;
  PersistedStateFile stored = PersistedStateFile::open(file, kTarget);
  EXPECT_EQ(stored.state().size(), 0u);
  EXPECT_TRUE(capture.contains(log::Level::Warn, kTarget, file.string() + ": a link, not read"));
  stored.state().set_text("settings", "y");
  EXPECT_FALSE(stored.save().has_value());
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(read_file(target), "{ \"settings\": \"x\" }");
}

// A launcher hidden in the tray saves every half minute; an unchanged state
// must not rewrite (and flush) the file each time, nor wake the window for
// a save (unsaved() says whether one would write).
TEST(PersistedStateFile, OnlyAChangedStateIsWritten) {
  test_support::TemporaryFolder folder;
  const fs::path file = folder.write("window-state.txt", "{ \"window\" : \"1,2,3,4\" , \"gui\": \"a\" }");
  const auto inode = [&] { return status_of(file).st_ino; };
  const ino_t first = inode();

  log::Capture capture;
  PersistedStateFile stored = PersistedStateFile::open(file, kTarget);
  EXPECT_TRUE(capture.records().empty());
  EXPECT_EQ(stored.state().text("window"), "1,2,3,4");
  stored.state().set_text("window", "1,2,3,4");  // the same value again
  EXPECT_FALSE(stored.unsaved());
  ASSERT_TRUE(stored.save().has_value());
  EXPECT_EQ(inode(), first);

  stored.state().set_text("window", "5,6,7,8");
  EXPECT_TRUE(stored.unsaved());
  ASSERT_TRUE(stored.save().has_value());
  EXPECT_FALSE(stored.unsaved());
  const ino_t second = inode();
  EXPECT_NE(second, first);
  EXPECT_EQ(PersistedStateFile::open(file, kTarget).state().text("gui"), "a");
  ASSERT_TRUE(stored.save().has_value());
  EXPECT_EQ(inode(), second);

  // A missing file starts empty, silently, and is written at the first save.
  const fs::path fresh = folder.path() / "new" / "window-state.txt";
  PersistedStateFile made = PersistedStateFile::open(fresh, kTarget);
  EXPECT_TRUE(capture.records().empty());
  EXPECT_TRUE(made.unsaved());
  ASSERT_TRUE(made.save().has_value());
  EXPECT_FALSE(made.unsaved());
  EXPECT_EQ(read_file(fresh), "{}");
}

}  // namespace
}  // namespace vakro::ui
