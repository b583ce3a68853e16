// The user's state as a packager and an attacker would try it: a home
// reached through a link, a permissive umask, and something other than a
// file where a state file belongs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/log.h"
#include "platform/file_registry.h"
#include "platform/real_directory.h"
#include "platform/system_fakes.h"
#include "platform/text_file.h"
#include "store/download_cache.h"
#include "store/installed_manifest.h"
#include "store/state_file.h"
#include "store/user_dirs.h"
#include "store/va_policy.h"

namespace vakro::store {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInstallTarget = "brusvorn_launcher_native::install";

Manifest one_app() {
  return {{"daduded", Record{"1.0.0", model::PackageKind::Msi, "/apps/daduded", 100, {}, false}}};
}

// lstat looks at the entry itself rather than at what a link leads to, and 07777 keeps the
// permission bits with setuid, setgid and sticky. A path that can't be examined gives 0, which
// matches neither 0700 nor 0600, so the checks below also prove that the path exists.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

class PrivateState : public testing::Test {
 protected:
  fs::path path(std::string_view name) const { return folder_.path() / name; }
  platform::testing::TemporaryFolder folder_;
  platform::testing::Environment environment_;
};

// Image-based systems reach the home through /home -> /var/home; only links
// inside the launcher's own folders are refused.
TEST_F(PrivateState, AHomeReachedThroughALinkWorksButLinksInsideOurFoldersDoNot) {
  fs::create_directory(path("real"));
  fs::create_directory_symlink(path("real"), path("home"));
  environment_.set("HOME", path("home").c_str());
  // Without the XDG variables the folders come from HOME, and the expected data path keeps the
  // link's name, home, instead of resolving it to real.
  for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
    environment_.set(name, nullptr);
  const auto dirs = resolve_user_dirs();
  ASSERT_TRUE(dirs.has_value()) << dirs.error();
  ASSERT_EQ(dirs->data, path("home/.local/share/VeZuzorari"));

  EXPECT_TRUE(save_installed_manifest(one_app(), installed_manifest_path(*dirs)).has_value());
  EXPECT_EQ(load_installed_manifest(installed_manifest_path(*dirs)), one_app());
  EXPECT_TRUE(set_auto_update_consent(dirs->data, "daduded", true).has_value());
  // Consent was stored as true, so the false passed here must not win.
  EXPECT_TRUE(auto_update_consent(dirs->data, "daduded", false));
  const fs::path downloads = dirs->cache / "downloads";
  EXPECT_TRUE(platform::ensure_real_directory(downloads, platform::FolderNaming::DownloadCache).has_value());
  EXPECT_TRUE(list_download_cache(downloads).has_value());

  // fs::remove takes a folder away only when it is empty, and the name has to be free before a
  // link can stand there.
  fs::remove(downloads);
  fs::create_directory_symlink(path("real"), downloads);
  // FolderNaming::DownloadCache sets the wording: this refusal speaks of the download cache, while
  // the one from write_file_atomic below names the folder by its path.
  EXPECT_EQ(platform::ensure_real_directory(downloads, platform::FolderNaming::DownloadCache),
            std::unexpected(std::string("The download cache must be a real directory, not a link.")));
  fs::create_directory_symlink(path("real"), dirs->data / "repositories");
  EXPECT_EQ(write_file_atomic(dirs->data / "repositories/x/repository.json", "{}"),
            std::unexpected("The folder " + (dirs->data / "repositories").string() +
                            " must be a real directory, not a link."));
  // Following the link would have created x in real, so its absence shows that the refusal came
  // before a folder was made.
  EXPECT_FALSE(fs::exists(path("real/x")));
}

// A folder of the launcher's that another user owns could be read and
// changed by that user: the store writes nothing in it, whichever of its
// folders that is.
TEST_F(PrivateState, AFolderOfAnotherUserIsRefusedForEveryWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  environment_.set("XDG_DATA_HOME", path("share").c_str());
  environment_.set("XDG_CACHE_HOME", path("share").c_str());
  const auto dirs = resolve_user_dirs();
  ASSERT_TRUE(dirs.has_value()) << dirs.error();
  // write runs twice for each row: first while foreign belongs to another user, then after root
  // has it back.
  struct Row {
    std::string_view name;
    fs::path foreign;
    std::function<std::expected<void, std::string>()> write;
    std::string refusal;
  };
  const fs::path downloads = dirs->cache / "downloads";
  const Row rows[] = {
      {"the data folder", dirs->data,
       [&] { return save_installed_manifest(one_app(), installed_manifest_path(*dirs)); },
       "The folder " + dirs->data.string() + " belongs to another user."},
      {"a folder below it", dirs->data / "repositories",
       [&] { return write_file_atomic(dirs->data / "repositories/x/repository.json", "{}"); },
       "The folder " + (dirs->data / "repositories").string() + " belongs to another user."},
      {"the download cache", downloads,
       [&] { return platform::ensure_real_directory(downloads, platform::FolderNaming::DownloadCache); },
       "The download cache belongs to another user."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::create_directories(row.foreign);
    ASSERT_EQ(::chown(row.foreign.c_str(), 65534, 65534), 0);
    EXPECT_EQ(row.write(), std::unexpected(row.refusal));
    // Giving the folder back shows that its owner alone caused the refusal. It also matters for
    // the next row, since repositories lies below the data folder, which would otherwise still
    // belong to the other user.
    ASSERT_EQ(::chown(row.foreign.c_str(), 0, 0), 0);
    EXPECT_TRUE(row.write().has_value());
  }
}

TEST_F(PrivateState, StateIsOwnerOnlyWhateverTheUmask) {
  // With a umask of 0 the modes come out just as the code asks for them, so a folder or file
  // requested with wider bits would show.
  const mode_t saved = ::umask(0);
  const UserDirs dirs = user_dirs_for(path("root"));
  const auto manifest = save_installed_manifest(one_app(), installed_manifest_path(dirs));
  const auto settings_text = platform::write_file_atomically(path("config/app/window-state.txt"), "x");
  const auto consent = set_auto_update_consent(dirs.data, "daduded", true);
  platform::FileRegistry registry(path("registry"));
  const auto value =
      registry.set_value(platform::kCurrentUser, "Software\\Vakro", "Name", platform::RegistryValue::sz("v"));
  ::umask(saved);
  // The results are checked only after the umask is back, because it belongs to the whole process
  // and a failing ASSERT_TRUE leaves the test at once.
  ASSERT_TRUE(manifest.has_value() && settings_text.has_value() && consent.has_value() && value.has_value());

  // Parents made on the way to a deeper path, such as config above config/app, must be closed to
  // others as well.
  for (const char* folder : {"root", "root/data", "config", "config/app", "registry"})
    EXPECT_EQ(mode_of(path(folder)), 0700u) << folder;
  // Storing the consent leaves update-policy.lock beside the policy, and the lock file has to be
  // as private as the data.
  for (const fs::path& file : {installed_manifest_path(dirs), path("config/app/window-state.txt"),
                               dirs.data / "update-policy.json", dirs.data / "update-policy.lock"})
    EXPECT_EQ(mode_of(file), 0600u) << file;
  for (const fs::directory_entry& entry : fs::directory_iterator(path("registry")))
    EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();
}

// Opening a FIFO for reading normally waits until someone opens it for writing, and here nobody
// does. The load must notice the file type and return, or the test would hang.
TEST_F(PrivateState, AFifoInPlaceOfTheStoreIsUnreadableAtOnce) {
  const fs::path store = path("installed.json");
  ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
  log::Capture capture;
  EXPECT_TRUE(load_installed_manifest(store).empty());
  EXPECT_TRUE(capture.contains(log::Level::Warn, kInstallTarget, "is unreadable (not an ordinary file)"));
  EXPECT_TRUE(platform::read_text_file(store).error().ends_with("not an ordinary file"));

  // The next save replaces the FIFO; nothing else is lost.
  EXPECT_TRUE(save_installed_manifest(one_app(), store).has_value());
  EXPECT_EQ(load_installed_manifest(store), one_app());
}

// Too large to be a real store: never read, but kept by a second name, as
// the next save replaces it.
TEST_F(PrivateState, AnOversizedStoreIsKeptWithoutBeingRead) {
  const fs::path store = path("installed.json");
  const int fd = ::open(store.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // The size becomes 64 << 20 = 67108864 bytes (64 MiB) without that much data being written.
  ASSERT_EQ(::ftruncate(fd, off_t{64} << 20), 0);
  ::close(fd);
  log::Capture capture;
  platform::testing::ManualClock clock;
  clock.set_unix_seconds(1700000000);
  EXPECT_TRUE(load_installed_manifest(store, clock).empty());
  const fs::path kept = path("installed.json.rejected-1700000000");
  // fs::equivalent holds when both names lead to the same file, so the kept name is a hard link
  // rather than a copy, and the store is still in its place.
  EXPECT_TRUE(fs::equivalent(kept, store));
  EXPECT_TRUE(capture.contains(log::Level::Warn, kInstallTarget, "is kept as " + kept.string()));
}

}  // namespace
}  // namespace vakro::store
