/*
 * Checks that the installed-app manifest survives saving, loading, bad input and a writer killed
 * in mid-save. The tests put a store at installed.json in the fixture's temporary folder and read
 * it back through load_installed_manifest, which gives an empty manifest for a store it can't use.
 * Malformed stores must also turn up as copies named after the clock's seconds. The last test
 * forks a writer and has the parent parse what the kill left behind.
 */
#include "store/installed_manifest.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "platform/system_fakes.h"
#include "platform/text_file.h"
#include "store/state_file.h"

namespace vakro::store {
namespace {

namespace fs = std::filesystem;
using model::PackageKind;
using platform::read_text_file;

constexpr std::string_view kManifestLogTarget = "brusvorn_launcher_native::install";

// The two records differ in kind, file list and closing flag, so a round trip that lost one of
// these would no longer compare equal.
Manifest two_apps() {
  return {
      {"daduded", Record{"1.0.0", PackageKind::Msi, "/apps/daduded", 100, {"/apps/daduded/a.exe"}, false}},
      {"vuzidoz", Record{"2.1.0", PackageKind::PortableZip, "/apps/vuzidoz", 200, {}, true}}};
}

class InstalledManifest : public testing::Test {
 protected:
  fs::path path(std::string_view name = "installed.json") const { return folder_.path() / name; }

  // Finds the copies by name prefix, in whatever order the directory iteration gives, so the tests
  // compare the vector itself only where they expect a single copy.
  std::vector<fs::path> kept_copies() const {
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
      if (entry.path().filename().string().starts_with("installed.json.rejected-"))
        copies.push_back(entry.path());
    }
    return copies;
  }

 private:
  platform::testing::TemporaryFolder folder_;
};

TEST_F(InstalledManifest, AnEmptyStoreIsSavedAsThreeLinesThroughItsTemporarySibling) {
  ASSERT_TRUE(platform::write_file_atomically(path("installed.tmp"), "stale").has_value());
  ASSERT_TRUE(save_installed_manifest({}, path()).has_value());
  EXPECT_EQ(read_text_file(path()), "{\n  \"apps\": {}\n}");
  EXPECT_FALSE(fs::exists(path("installed.tmp")));
}

TEST_F(InstalledManifest, SavedRecordsReadBack) {
  EXPECT_TRUE(load_installed_manifest(path()).empty());
  ASSERT_TRUE(save_installed_manifest(two_apps(), path()).has_value());
  EXPECT_EQ(load_installed_manifest(path()), two_apps());
}

TEST_F(InstalledManifest, ASaveWithAPathThatIsNotUtf8LeavesTheOldFile) {
  ASSERT_TRUE(save_installed_manifest(two_apps(), path()).has_value());
  Manifest bad = two_apps();
  // The byte 0xFE occurs nowhere in valid UTF-8, so the path has no JSON form and the save must
  // report an error instead of replacing the store.
  bad["daduded"].files.push_back("/apps/\xfe");
  EXPECT_EQ(save_installed_manifest(bad, path()),
            std::unexpected(std::string("path contains invalid UTF-8 characters")));
  EXPECT_EQ(load_installed_manifest(path()), two_apps());
}

TEST_F(InstalledManifest, AMalformedStoreStartsEmptyButItsBytesAreKeptOnce) {
  const std::string_view kEmptyObject = "{}";
  const std::string_view kNotJson = "{\"apps\": {\"daduded\": ";
  platform::testing::ManualClock clock;
  log::Capture capture;

  // This text is sound JSON without the apps field, while the second one breaks off inside an
  // object; both must end in an empty manifest and a kept copy.
  ASSERT_TRUE(platform::write_file_atomically(path(), kEmptyObject).has_value());
  clock.set_unix_seconds(1000);
  EXPECT_TRUE(load_installed_manifest(path(), clock).empty());
  EXPECT_EQ(kept_copies(), std::vector{path("installed.json.rejected-1000")});
  EXPECT_TRUE(
      capture.contains(log::Level::Warn, kManifestLogTarget, "missing field `apps` at line 1 column 2"));

  ASSERT_TRUE(platform::write_file_atomically(path(), kNotJson).has_value());
  clock.set_unix_seconds(2000);
  EXPECT_TRUE(load_installed_manifest(path(), clock).empty());
  // The vector holds one name again: the copy from second 1000 is gone, so repeated bad stores
  // don't pile up.
  EXPECT_EQ(kept_copies(), std::vector{path("installed.json.rejected-2000")});
  EXPECT_EQ(read_text_file(path("installed.json.rejected-2000")), std::string(kNotJson));
  EXPECT_TRUE(
      capture.contains(log::Level::Warn, kManifestLogTarget, path("installed.json.rejected-2000").string()));

  ASSERT_TRUE(save_installed_manifest(two_apps(), path()).has_value());
  EXPECT_EQ(load_installed_manifest(path(), clock), two_apps());
  EXPECT_EQ(kept_copies().size(), 1u);
}

TEST_F(InstalledManifest, AMissingOrUnreadableStoreIsEmptyWithoutATrace) {
  log::Capture capture;
  EXPECT_TRUE(load_installed_manifest(path()).empty());
  // A folder at the store's path exists but has no text to read; like a missing file it leaves no
  // copy and no log record.
  fs::create_directory(path());
  EXPECT_TRUE(load_installed_manifest(path()).empty());
  EXPECT_TRUE(kept_copies().empty());
  EXPECT_TRUE(capture.records().empty());
}

// The writer is a child process killed at a random moment of its saves, many
// times over; whatever moment it dies, the store reads as one whole save.
// The child writes texts formatted beforehand, so that its time goes to the
// file operations a kill can interrupt.
TEST_F(InstalledManifest, ASaveKilledAtAnyMomentLeavesAStoreThatReads) {
  Manifest large;
  for (int i = 0; i < 1500; ++i) {
    large.emplace(
        "product-" + std::to_string(i),
        Record{"1.0", PackageKind::Deb, "/apps/" + std::to_string(i), i, {"/apps/a", "/apps/b"}, false});
  }
  const Manifest small = two_apps();
  const std::string texts[] = {format_manifest(large).value_or(""), format_manifest(small).value_or("")};
  // A kill can come before the child's first save is done, so the store must already hold one
  // whole manifest.
  ASSERT_TRUE(save_installed_manifest(small, path()).has_value());
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      // The child stays in this loop until it is killed and so never reaches the checks below;
      // even turns write the large text, odd ones the small.
      for (std::size_t i = 0;; ++i) (void)write_file_atomic(path(), texts[i % 2]);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    ::kill(writer, SIGKILL);
    // Waiting for the child reaps it and makes sure it is gone before the store is read.
    int status = 0;
    ::waitpid(writer, &status, 0);

    const auto text = read_text_file(path());
    ASSERT_TRUE(text.has_value()) << text.error();
    const auto read = parse_manifest(*text);
    ASSERT_TRUE(read.has_value()) << "round " << round << ": " << read.error().to_string();
    EXPECT_TRUE(*read == small || *read == large) << "round " << round;
  }
}

}  // namespace
}  // namespace vakro::store
