/*
 * Exercises write_file_atomically and read_text_file on real files in a temporary folder. A write
 * goes through a sibling named with .tmp added, so the tests look at what remains of that sibling,
 * at links standing at either name, and at the error text.
 */
#include "platform/text_file.h"

#include <filesystem>
#include <string_view>

#include <gtest/gtest.h>

#include "support/temporary_folder.h"

namespace vakro::platform {
namespace {

namespace fs = std::filesystem;

class StateFile : public ::testing::Test {
 protected:
  fs::path path(std::string_view name) const { return folder_.path() / name; }

 private:
  test_support::TemporaryFolder folder_;
};

TEST_F(StateFile, WritesThroughATemporarySiblingIntoNewFolders) {
  const fs::path file = path("a/b/window-state.txt");
  ASSERT_TRUE(write_file_atomically(file, "first").has_value());
  // The first write had to create a and a/b; this one has to replace a file that exists.
  ASSERT_TRUE(write_file_atomically(file, "second").has_value());
  EXPECT_EQ(read_text_file(file), "second");
  EXPECT_FALSE(fs::exists(path("a/b/window-state.txt.tmp")));
}

TEST_F(StateFile, RefusesToWriteThroughASymbolicLink) {
  const fs::path target = path("target");
  ASSERT_TRUE(write_file_atomically(target, "kept").has_value());
  fs::create_symlink(target, path("link"));

  const auto written = write_file_atomically(path("link"), "new");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), path("link").string() + ": is a symbolic link, not written");
  EXPECT_EQ(read_text_file(target), "kept");
  EXPECT_TRUE(fs::is_symlink(path("link")));
}

TEST_F(StateFile, ALinkPlantedAtTheTemporaryNameIsReplacedNotFollowed) {
  const fs::path victim = path("victim");
  ASSERT_TRUE(write_file_atomically(victim, "untouched").has_value());
  // state.tmp is the name the write to state passes through. Opening it through the link would put
  // "saved" into victim.
  fs::create_symlink(victim, path("state.tmp"));

  ASSERT_TRUE(write_file_atomically(path("state"), "saved").has_value());
  EXPECT_EQ(read_text_file(path("state")), "saved");
  EXPECT_EQ(read_text_file(victim), "untouched");
}

TEST_F(StateFile, ReportsTheFailingPath) {
  const auto missing = read_text_file(path("missing"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), path("missing").string() + ": No such file or directory");

  ASSERT_TRUE(write_file_atomically(path("plain"), "x").has_value());
  const auto under_a_file = write_file_atomically(path("plain/state"), "y");
  ASSERT_FALSE(under_a_file.has_value());
  // plain is a file and cannot hold state. The colon in the prefix makes the error name plain
  // itself, not plain/state.
  EXPECT_TRUE(under_a_file.error().starts_with(path("plain").string() + ": ")) << under_a_file.error();
}

}  // namespace
}  // namespace vakro::platform
