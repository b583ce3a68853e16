/*
 * Checks the writer that replaces a state file by way of a temporary file beside it.
 * temporary_sibling works out that file's name, and write_file_atomic creates the folder, fills
 * the temporary file and moves it over the target. The tests put folders, links and leftovers in
 * its way, compare the error texts and look at what is left on disk.
 */
#include "store/state_file.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system_fakes.h"
#include "platform/text_file.h"

namespace vakro::store {
namespace {

namespace fs = std::filesystem;

TEST(TemporarySibling, SwapsTheExtensionForTmp) {
  // Only the last extension is swapped, so archive.tar.gz gives archive.tar.tmp. The leading dot
  // of .config starts no extension, so .tmp is added, while the closing dot of "name." counts as
  // one and is replaced.
  const struct {
    std::string_view target;
    std::string_view temporary;
  } cases[] = {
      {"/d/installed.json", "/d/installed.tmp"},
      {"/d/feed-throttle.json", "/d/feed-throttle.tmp"},
      {"/d/archive.tar.gz", "/d/archive.tar.tmp"},
      {"/d/.config", "/d/.config.tmp"},
      {"/d/plain", "/d/plain.tmp"},
      {"/d/name.", "/d/name.tmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(temporary_sibling(c.target), fs::path(c.temporary)) << c.target;
}

class WriteFileAtomic : public testing::Test {
 protected:
  fs::path path(std::string_view name) const { return folder_.path() / name; }

 private:
  platform::testing::TemporaryFolder folder_;
};

TEST_F(WriteFileAtomic, CreatesTheFolderAndReplacesTheFileThroughItsSibling) {
  const fs::path target = path("new/folder/state.json");
  ASSERT_TRUE(write_file_atomic(target, "first").has_value());
  // A folder under the temporary name makes the write fail before the target is touched, so the
  // first text stays.
  fs::create_directory(path("new/folder/state.tmp"));
  const auto blocked = write_file_atomic(target, "second");
  EXPECT_EQ(blocked,
            std::unexpected("couldn't write " + path("new/folder/state.tmp").string() + " (Is a directory)"));
  EXPECT_EQ(platform::read_text_file(target), "first");

  fs::remove(path("new/folder/state.tmp"));
  // This target already ends in .tmp, so its sibling is its own path, and the write must succeed
  // even so.
  ASSERT_TRUE(write_file_atomic(path("new/folder/state.tmp"), "stale").has_value());
  ASSERT_TRUE(write_file_atomic(target, "second").has_value());
  EXPECT_EQ(platform::read_text_file(target), "second");
  EXPECT_FALSE(fs::exists(path("new/folder/state.tmp")));
}

TEST_F(WriteFileAtomic, RefusesLinkedFoldersAndLinkedTargets) {
  fs::create_directory(path("real"));
  fs::create_directory_symlink(path("real"), path("linked"));
  EXPECT_EQ(
      write_file_atomic(path("linked/sub/state.json"), "x"),
      std::unexpected("The folder " + path("linked").string() + " must be a real directory, not a link."));
  EXPECT_TRUE(fs::is_empty(path("real")));

  ASSERT_TRUE(write_file_atomic(path("real/kept.json"), "kept").has_value());
  fs::create_symlink(path("real/kept.json"), path("link.json"));
  // A plain rename would swap the link itself for a new file; here the linked target is refused,
  // and the file behind it keeps its text.
  EXPECT_EQ(write_file_atomic(path("link.json"), "new"),
            std::unexpected("couldn't replace " + path("link.json").string() +
                            " (Too many levels of symbolic links)"));
  EXPECT_EQ(platform::read_text_file(path("real/kept.json")), "kept");
}

TEST_F(WriteFileAtomic, NamesTheFailingStep) {
  EXPECT_EQ(write_file_atomic("/", "x"), std::unexpected(std::string("no parent folder")));
  ASSERT_TRUE(write_file_atomic(path("file"), "x").has_value());
  EXPECT_EQ(write_file_atomic(path("file/sub/state.json"), "y"),
            std::unexpected("couldn't create " + path("file/sub").string() + " (Not a directory)"));
  fs::create_directory(path("target.json"));
  // The temporary file can be written here and only the final step fails, so target.tmp has to be
  // removed again.
  EXPECT_EQ(write_file_atomic(path("target.json"), "z"),
            std::unexpected("couldn't replace " + path("target.json").string() + " (Is a directory)"));
  EXPECT_FALSE(fs::exists(path("target.tmp")));
}

// Both writers go through "shared.tmp": unserialised, one would remove the
// other's temporary file before its rename.
TEST_F(WriteFileAtomic, WritersOfOneFileInTheProcessTakeTurns) {
  const fs::path target = path("shared.json");
  // Each payload is one letter repeated 65536 times, so a file mixed from both writers would match
  // neither.
  const std::string payloads[] = {std::string(64 * 1024, 'a'), std::string(64 * 1024, 'b')};
  std::vector<std::string> failures[2];
  {
    // The jthreads join when this block ends, so the failures and the file are read after both
    // writers are done. Each writer adds to its own vector, which therefore needs no lock.
    std::vector<std::jthread> writers;
    for (int w = 0; w < 2; ++w) {
      writers.emplace_back([&, w] {
        for (int i = 0; i < 100; ++i) {
          if (auto written = write_file_atomic(target, payloads[w]); !written)
            failures[w].push_back(written.error());
        }
      });
    }
  }
  // The streamed part is evaluated only when the check fails, and then the vector it picks has an
  // entry for front().
  EXPECT_TRUE(failures[0].empty() && failures[1].empty())
      << (failures[0].empty() ? failures[1] : failures[0]).front();
  const auto text = platform::read_text_file(target);
  EXPECT_TRUE(text == payloads[0] || text == payloads[1]);
}

}  // namespace
}  // namespace vakro::store
