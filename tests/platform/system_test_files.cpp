/*
 * Tests the file layer on real files in temporary folders: capped reads, owner-only modes,
 * replacing files, partial downloads, temporary files, and the refusal to write through links or
 * into another user's folders. Checks look at the exact error as well as at what is left on disk,
 * such as modes, sizes and times. The umask and the environment belong to the whole process, so
 * they are changed through objects that must be set up before the calls they are meant to affect.
 * The largest test pairs each kind of write with each arrangement of folders, in a fresh root each
 * time.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/log.h"
#include "platform/append_file.h"
#include "platform/atomic_file.h"
#include "platform/bounded_read.h"
#include "platform/file_lock.h"
#include "platform/file_steps.h"
#include "platform/icon_file.h"
#include "platform/log_files.h"
#include "platform/partial_file.h"
#include "platform/private_files.h"
#include "platform/real_directory.h"
#include "platform/system_fakes.h"

namespace vakro::platform {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link is judged itself and not its target. A failure gives 0, which equals none
// of the modes expected here, so a missing file fails its check. The mask drops the file type but
// keeps the setuid, setgid and sticky bits, so a match with 0600 also rules those out.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

// umask 000 for one test: the modes asked for must hold whatever the umask.
class OpenUmask {
 public:
  // Setting the umask is also how the old one is learned, as the call returns it. With a mask of 0
  // nothing is taken away from the modes asked for, so a mode that is too wide shows.
  OpenUmask() : saved_(::umask(0)) {}
  // A copy would restore the saved mask a second time, perhaps over a later change.
  OpenUmask(const OpenUmask&) = delete;
  OpenUmask& operator=(const OpenUmask&) = delete;
  ~OpenUmask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

// googletest builds a new fixture for each test, so no test sees another's files. path() only
// forms a name and creates nothing.
class BoundedReadTest : public ::testing::Test {
 protected:
  fs::path path(const char* name) const { return folder_.path() / name; }
  test_support::TemporaryFolder folder_;
};

// Anything but an ordinary file fails at once: a FIFO would block a plain
// read until a writer comes, a device could have effects.
TEST_F(BoundedReadTest, OnlyOrdinaryFilesWithinTheCapAreRead) {
  folder_.write("small", "12345");
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_directory(path("folder"));
  fs::create_symlink(path("small"), path("link"));

  // The cap is inclusive: five bytes fit a cap of 5, while a cap of 4 gives an error and not the
  // first four bytes.
  EXPECT_EQ(read_bounded(path("small"), {.max_bytes = 5}), "12345");
  EXPECT_EQ(read_bounded(path("small"), {.max_bytes = 4}),
            std::unexpected(std::make_error_code(std::errc::file_too_large)));
  EXPECT_EQ(read_bounded(path("fifo"), {.max_bytes = 100}), std::unexpected(not_ordinary_file()));
  EXPECT_EQ(read_bounded("/dev/zero", {.max_bytes = 100}), std::unexpected(not_ordinary_file()));
  // A folder has an error of its own, apart from the one for FIFOs and devices.
  EXPECT_EQ(read_bounded(path("folder"), {.max_bytes = 100}),
            std::unexpected(std::make_error_code(std::errc::is_a_directory)));
  // A link is followed unless the caller refuses it, and a refused one gives the error that the
  // system uses for a link where none may be followed.
  EXPECT_EQ(read_bounded(path("link"), {.max_bytes = 100}), "12345");
  EXPECT_EQ(read_bounded(path("link"), {.max_bytes = 100, .refuse_link = true}),
            std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels)));
  EXPECT_EQ(not_ordinary_file().message(), "not an ordinary file");
}

TEST_F(BoundedReadTest, ReadsUpToTheLimit) {
  const fs::path file = path("f");
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // it is read.
  std::ofstream(file, std::ios::binary) << std::string(10, 'x');
  EXPECT_EQ(read_bounded(file, {.max_bytes = 10}), std::string(10, 'x'));
  EXPECT_FALSE(read_bounded(file, {.max_bytes = 9}).has_value());
  EXPECT_FALSE(read_bounded(path("missing"), {.max_bytes = 10}).has_value());
}

// The size is judged before reading, so a huge file costs nothing; files
// that report no size (/proc) are still held to the cap while read.
TEST_F(BoundedReadTest, TheCapHoldsBeforeAndWhileReading) {
  const int fd = ::open(path("huge").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // Extends the file to 64 GiB without writing data, so it takes up almost no disk space. The
  // shift is done in off_t because the result does not fit an int.
  ASSERT_EQ(::ftruncate(fd, off_t{64} << 30), 0);
  ::close(fd);
  EXPECT_EQ(read_bounded(path("huge"), {.max_bytes = 1 << 20}),
            std::unexpected(std::make_error_code(std::errc::file_too_large)));

  EXPECT_TRUE(read_bounded("/proc/self/status", {.max_bytes = 1 << 20}).has_value());
  // The file reports size 0, which passes a check made beforehand, so this error can only come
  // from counting the bytes as they arrive.
  EXPECT_EQ(read_bounded("/proc/self/status", {.max_bytes = 8}),
            std::unexpected(std::make_error_code(std::errc::file_too_large)));
}

// An icon is read to its end or to the limit, whatever size its file
// reports, and is kept in exactly its own length.
TEST_F(BoundedReadTest, AnIconFileIsReadToItsEndOrItsLimit) {
  const std::string large(300'000, 'i');
  folder_.write("empty", "");
  folder_.write("small", "<svg/>");
  folder_.write("large", large);
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_symlink(path("small"), path("link"));
  // An empty optional in read means the file is refused, while an empty string means it was read
  // and held nothing.
  struct Row {
    fs::path file;
    std::size_t max_bytes;
    std::optional<std::string> read;
  };
  // Unlike read_bounded, the limit cuts the content and does not fail: "<svg/>" with a limit of 3
  // gives "<sv", and a limit of 6 gives all of it. FIFOs, links and missing files give no value.
  const Row rows[] = {
      {path("empty"), 100, ""},
      {path("small"), 100, "<svg/>"},
      {path("small"), 6, "<svg/>"},
      {path("small"), 3, "<sv"},
      {path("large"), 262'145, large.substr(0, 262'145)},
      {path("large"), 400'000, large},
      {path("fifo"), 100, std::nullopt},
      {path("link"), 100, std::nullopt},
      {path("missing"), 100, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file.string() + " at most " + std::to_string(row.max_bytes));
    const std::optional<std::vector<std::uint8_t>> bytes = read_icon_file(row.file, row.max_bytes);
    ASSERT_EQ(bytes.has_value(), row.read.has_value());
    // A refused row is done once both sides agree that there is no value.
    if (!bytes) continue;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *row.read);
    // Spare capacity would mean that the read buffer was kept at its working size.
    EXPECT_EQ(bytes->capacity(), bytes->size());
  }
  // A file that reports no size (/proc) is read all the same.
  const std::optional<std::vector<std::uint8_t>> status = read_icon_file("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status);
  EXPECT_TRUE(std::string(status->begin(), status->end()).starts_with("Name:"));
  // A reader that trusted the reported size of 0 would stop at once or far too early.
  EXPECT_GT(status->size(), 100u);
}

TEST(PrivateFiles, FoldersAndReplacedFilesAreOwnerOnlyWhateverTheUmask) {
  test_support::TemporaryFolder folder;
  // Has to stand before the first folder is made, as the mask counts at creation.
  const OpenUmask umask;
  const fs::path deep = folder.path() / "a/b/c";
  ASSERT_FALSE(create_private_folders(deep));
  // The parents made on the way have to be private as well, not just the last folder.
  for (const fs::path& made : {folder.path() / "a", folder.path() / "a/b", deep})
    EXPECT_EQ(mode_of(made), 0700u);
  EXPECT_FALSE(create_private_folders(deep)) << "an existing folder is fine";

  // An old file that others can read: its 0644 must not survive the replacement.
  const fs::path file = folder.write("a/shared.json", "old");
  fs::permissions(file, fs::perms(0644));
  ASSERT_TRUE(replace_file(file, folder.path() / "a/shared.tmp", "new").has_value());
  EXPECT_EQ(mode_of(file), 0600u) << "the next write makes an old file private";
  // Neither x nor x/y exists yet, so replace_file has to make both, and with the same private
  // mode.
  ASSERT_TRUE(replace_file(folder.path() / "x/y/new.json", folder.path() / "x/y/new.tmp", "n").has_value());
  EXPECT_EQ(mode_of(folder.path() / "x/y"), 0700u);
  EXPECT_EQ(mode_of(folder.path() / "x/y/new.json"), 0600u);

  // A file in the place of a parent folder gives an error and is not replaced by a folder.
  EXPECT_EQ(create_private_folders(file / "below"), std::make_error_code(std::errc::not_a_directory));
}

// A link inside the launcher's own folders is never written through, while
// a folder it is given elsewhere (a test's, a program's) may be reached
// through one: what lies outside its own folders is the user's to arrange.
TEST(ReplaceFile, LinksAreRefusedOnlyInsideTheLaunchersOwnFolders) {
  test_support::TemporaryFolder folder;
  test_support::Environment environment;
  // With HOME set and the XDG variables unset, the data home falls back to home/.local/share,
  // which makes the VeZuzorari folder below it the launcher's own.
  environment.set("HOME", (folder.path() / "home").c_str());
  for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
    environment.set(name, nullptr);
  environment.set("TMPDIR", (folder.path() / "tmp").c_str());
  fs::create_directories(folder.path() / "home/.local/share");
  fs::create_directories(folder.path() / "real");
  // Both links lead to the same real folder, so the two writes differ only in where their link
  // stands.
  fs::create_directory_symlink(folder.path() / "real", folder.path() / "given");
  fs::create_directory_symlink(folder.path() / "real", folder.path() / "home/.local/share/VeZuzorari");

  EXPECT_TRUE(replace_file(folder.path() / "given/state.json", folder.path() / "given/state.tmp", "x"));
  EXPECT_TRUE(fs::exists(folder.path() / "real/state.json"));

  // The folders repositories and icons do not exist behind the link, so the refusal has to come
  // before any missing folder is made.
  const fs::path own = folder.path() / "home/.local/share/VeZuzorari/repositories/icons/a.svg";
  const auto refused = replace_file(own, fs::path(own).replace_extension("new"), "<svg/>");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().step, ReplaceStep::RefusedFolder);
  // The error names the link itself and not the deeper folder that was asked for.
  EXPECT_EQ(refused.error().path, folder.path() / "home/.local/share/VeZuzorari");
  EXPECT_EQ(refused.error().refusal, "The folder " +
                                         (folder.path() / "home/.local/share/VeZuzorari").string() +
                                         " must be a real directory, not a link.");
  // Only the file of the permitted write is there: the refused one left no folder and no temporary
  // file behind the link.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder.path() / "real"), {}),
            std::vector<fs::path>{folder.path() / "real/state.json"});
}

// A view of the same memory and no copy, so the text has to outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads at most 16 bytes and cuts the result to what arrived. An error gives "failed", so it
// cannot be mistaken for the empty string read at the end of a file.
std::string read_at(const PartialFile& file, std::uint64_t offset) {
  std::string buffer(16, '\0');
  const auto got =
      file.read_at(offset, std::span(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()));
  return got ? buffer.substr(0, *got) : "failed";
}

TEST(PartialFile, IsCreatedOwnerOnlyEmptiedOrAppendedTo) {
  test_support::TemporaryFolder folder;
  const OpenUmask umask;
  const fs::path path = folder.path() / "x.msi.6.part";
  // Appending never creates the file, so a missing part shows as an error and not as an empty
  // start.
  EXPECT_EQ(PartialFile::open_for_append(path).error(),
            std::make_error_code(std::errc::no_such_file_or_directory));

  auto created = PartialFile::create_empty(path);
  ASSERT_TRUE(created);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_FALSE(created->write(bytes_of("abc")));
  EXPECT_FALSE(created->flush());
  EXPECT_EQ(created->size(), 3u);

  // The first handle is still open here, and the new one continues after its three bytes, which
  // makes "abcdef".
  auto appended = PartialFile::open_for_append(path);
  ASSERT_TRUE(appended);
  EXPECT_FALSE(appended->write(bytes_of("def")));
  auto reading = PartialFile::open_for_reading(path);
  ASSERT_TRUE(reading);
  // Offset 2 of "abcdef" leaves "cdef", fewer than the 16 bytes asked for. Offset 6 is the end,
  // which is an empty read and no error.
  EXPECT_EQ(read_at(*reading, 2), "cdef");
  EXPECT_EQ(read_at(*reading, 6), "");
  EXPECT_EQ(reading->write(bytes_of("x")), std::make_error_code(std::errc::bad_file_descriptor));

  // The reading handle opened earlier sees size 0 afterwards, so the file is emptied in place and
  // not swapped for a new one under the same name.
  ASSERT_TRUE(PartialFile::create_empty(path));
  EXPECT_EQ(reading->size(), 0u);
}

// A link planted at the partial name would have the download overwrite
// whatever it points at; a part kept by an older build becomes private.
TEST(PartialFile, NeverWritesThroughALinkAndAKeptPartBecomesPrivate) {
  test_support::TemporaryFolder folder;
  const fs::path victim = folder.write("victim.txt", "precious");
  const fs::path path = folder.path() / "x.msi.6.part";
  fs::create_symlink(victim, path);
  const std::error_code loop = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  EXPECT_EQ(PartialFile::create_empty(path).error(), loop);
  EXPECT_EQ(PartialFile::open_for_append(path).error(), loop);
  // Still the eight bytes of "precious", so neither open truncated the target before refusing the
  // link.
  EXPECT_EQ(fs::file_size(victim), 8u);

  // Removes the link and leaves its target, which frees the name for an ordinary file.
  fs::remove(path);
  folder.write("x.msi.6.part", "abc");
  fs::permissions(path, fs::perms(0644));
  // Opening alone has to tighten the mode, as nothing is written before the check.
  ASSERT_TRUE(PartialFile::open_for_append(path));
  EXPECT_EQ(mode_of(path), 0600u);
}

TEST(PartialFile, TouchSetsTheModificationTimeButNeverThroughALink) {
  test_support::TemporaryFolder folder;
  const fs::path file = folder.write("x.msi", "x");
  // A full day back, so that a touch stands out clearly from the old time.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(file, old);
  fs::create_symlink(file, folder.path() / "link.msi");

  EXPECT_FALSE(touch_file(folder.path() / "link.msi"));
  // The target's time is compared as well, since a false result alone would not show that the file
  // was left as it was.
  EXPECT_EQ(fs::last_write_time(file), old);
  EXPECT_FALSE(touch_file(folder.path() / "missing.msi"));
  EXPECT_TRUE(touch_file(file));
  // Allows an hour of difference from the present and still tells a touched file from one a day
  // old.
  EXPECT_GT(fs::last_write_time(file), old + std::chrono::hours(23));
}

// What a folder holds, below it: each file's size and time of last write.
std::map<fs::path, std::pair<std::uintmax_t, fs::file_time_type>> contents_of(const fs::path& folder) {
  std::map<fs::path, std::pair<std::uintmax_t, fs::file_time_type>> contents;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const bool file = entry.is_regular_file();
    // Folders count as size 0 but keep their time, so an entry added to or removed from a
    // subfolder shows there. The top folder itself is not listed, and paths are relative to it.
    contents[fs::relative(entry.path(), folder)] = {file ? entry.file_size() : 0, entry.last_write_time()};
  }
  return contents;
}

// Turns a result into a plain error code, empty on success, so that calls with different result
// types fit one table.
std::error_code error_of(const auto& result) {
  return result ? std::error_code() : result.error();
}

// Every open of the layer that creates, writes, renames or locks a file,
// and every folder it makes, has the folders from the launcher's own root
// down to the file judged first: a link or another user's folder anywhere
// on that way is refused, named and logged once, and nothing is written
// behind or in it. What lies at or above the user's base folders (a data
// home reached through a link) is not the launcher's to judge.
TEST(WriteFolders, EveryWriteRefusesALinkOrAnotherUsersFolderOnItsWay) {
  constexpr std::string_view kLink = "must be a real directory, not a link.";
  constexpr std::string_view kForeign = "belongs to another user.";
  // One arrangement of folders and what it must lead to. plant builds it and returns the folder
  // where the files really lie, which differs from the path used for writing when a link stands
  // between them.
  struct Plant {
    std::string_view name;
    // Makes home/data/VeZuzorari/downloads reachable; where its files really lie.
    std::function<fs::path(const fs::path& root)> plant;
    std::string_view refused{};  // below the root; empty: every write goes ahead
    std::string_view refusal{};
    bool foreign = false;  // the downloads folder is given to another user
  };
  const Plant plants[] = {
      {.name = "downloads is a link",
       .plant =
           [](const fs::path& root) {
             // The launcher's root is a real folder here and only its last part is a link, so
             // downloads itself is named.
             fs::create_directories(root / "elsewhere");
             fs::create_directories(root / "home/data/VeZuzorari");
             fs::create_directory_symlink(root / "elsewhere", root / "home/data/VeZuzorari/downloads");
             return root / "elsewhere";
           },
       .refused = "home/data/VeZuzorari/downloads",
       .refusal = kLink},
      {.name = "downloads is another user's",
       .plant =
           [](const fs::path& root) {
             // An ordinary folder for now: the loop below makes it foreign once its files are in
             // place.
             fs::create_directories(root / "home/data/VeZuzorari/downloads");
             return root / "home/data/VeZuzorari/downloads";
           },
       .refused = "home/data/VeZuzorari/downloads",
       .refusal = kForeign,
       .foreign = true},
      {.name = "the launcher's own root is a link",
       .plant =
           [](const fs::path& root) {
             // The folder behind the link is an ordinary one, so looking at downloads alone would
             // find no fault. The refusal has to name the root further up.
             fs::create_directories(root / "elsewhere/downloads");
             fs::create_directories(root / "home/data");
             fs::create_directory_symlink(root / "elsewhere", root / "home/data/VeZuzorari");
             return root / "elsewhere/downloads";
           },
       .refused = "home/data/VeZuzorari",
       .refusal = kLink},
      {.name = "the data home is reached through a link",
       .plant =
           [](const fs::path& root) {
             // This link stands above the launcher's root, so refused stays empty and each write
             // has to succeed through it.
             fs::create_directories(root / "real-data/VeZuzorari/downloads");
             fs::create_directories(root / "home");
             fs::create_directory_symlink(root / "real-data", root / "home/data");
             return root / "real-data/VeZuzorari/downloads";
           }},
  };
  // A write gets the downloads path as the launcher would use it, link included, and returns an
  // empty code on success.
  struct Write {
    std::string_view name;
    std::function<std::error_code(const fs::path& downloads, const fs::path& root)> write;
  };
  const Write writes[] = {
      {"a partial download",
       [](const fs::path& d, const fs::path&) {
         return error_of(PartialFile::create_empty(d / "x.msi.3.part"));
       }},
      {"a kept part appended to",
       [](const fs::path& d, const fs::path&) {
         // kept.part is planted beforehand, since appending to a missing part would fail for
         // another reason than the folder.
         return error_of(PartialFile::open_for_append(d / "kept.part"));
       }},
      {"a part moved into place",
       [](const fs::path& d, const fs::path&) { return move_into_place(d / "kept.part", d / "x.msi"); }},
      {"a lock taken", [](const fs::path& d,
                          const fs::path&) { return error_of(FileLock::try_acquire(d / "registry.lock")); }},
      {"a lock file held open",
       [](const fs::path& d, const fs::path&) { return error_of(LockFile::open(d / "update-policy.lock")); }},
      {"a log appended to",
       [](const fs::path& d, const fs::path&) { return append_to_file(d / "self-update.log", "line\n"); }},
      {"a log file",
       [](const fs::path& d, const fs::path&) { return error_of(create_log_file(d / "vezuzorari.log")); }},
      {"a log imported",
       [](const fs::path& d, const fs::path& root) {
         // The source lies outside the launcher's folders, so it is the destination that gets
         // refused.
         return error_of(import_file_once(root / "old.log", d / "vezuzorari.1.log"));
       }},
      {"a marker made once",
       [](const fs::path& d, const fs::path&) { return create_file_once(d / ".marker", "x"); }},
      {"a log rotated",
       [](const fs::path& d, const fs::path&) { return rename_if_present(d / "a.log", d / "b.log"); }},
      {"a temporary file",
       [](const fs::path& d, const fs::path&) { return error_of(create_temporary_file(d)); }},
      {"a move that never replaces",
       [](const fs::path& d, const fs::path&) {
         // Nothing is called moved.part yet, so this move can succeed where the folders are in
         // order.
         return move_without_replacing(d / "kept.part", d / "moved.part");
       }},
      {"a folder made",
       [](const fs::path& d, const fs::path&) { return create_private_folders(d / "deeper"); }},
      {"a file replaced",
       [](const fs::path& d, const fs::path&) {
         // The error of replace_file is a record with a step and a path, so its code is taken out
         // here and not through error_of.
         const auto replaced = replace_file(d / "state.json", d / "state.tmp", "{}");
         return replaced ? std::error_code() : replaced.error().error;
       }},
  };
  for (const Plant& plant : plants) {
    for (const Write& write : writes) {
      SCOPED_TRACE(fmt::format("{}: {}", plant.name, write.name));
      // Each pair gets its own root because some writes use up their files: a move takes kept.part
      // away, and the rotation takes a.log.
      test_support::TemporaryFolder root;
      test_support::Environment environment;
      environment.set("HOME", (root.path() / "home").c_str());
      // Makes home/data/VeZuzorari the launcher's root, the one that the arrangements above build
      // or replace by a link.
      environment.set("XDG_DATA_HOME", (root.path() / "home/data").c_str());
      for (const char* name : {"XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
        environment.set(name, nullptr);
      environment.set("TMPDIR", (root.path() / "tmp").c_str());
      const fs::path real = plant.plant(root.path());
      // Planted through the real folder, so setting up does not depend on the path under test. The
      // streams close at the end of each statement, before the contents are recorded.
      std::ofstream(real / "kept.part") << "abc";
      std::ofstream(real / "a.log") << "log";
      std::ofstream(root.path() / "old.log") << "old";
      // Only root can give a folder away; another user makes this user's
      // folders read as someone else's instead.
      std::optional<ExpectedOwnerForTests> other_owner;
      if (plant.foreign) {
        if (::geteuid() == 0) {
          ASSERT_EQ(::chown(real.c_str(), 65534, 65534), 0);
        } else {
          other_owner.emplace(::geteuid() + 1);
        }
      }
      // Taken after all planting, so a later difference can only come from the write.
      const auto before = contents_of(real);

      // Starts after the setup, so only what the write logs is counted.
      const log::Capture capture;
      const std::error_code error = write.write(root.path() / "home/data/VeZuzorari/downloads", root.path());
      // The pretended owner is dropped before the checks, whatever the write returned.
      other_owner.reset();
      const auto refusals = std::ranges::count_if(
          capture.records(), [](const log::Record& record) { return record.target == kFilesLogTarget; });
      // Where nothing is to be refused, the write has to succeed and log nothing under this
      // target. The remaining checks are for refusals.
      if (plant.refused.empty()) {
        EXPECT_FALSE(error) << error.message();
        EXPECT_EQ(refusals, 0);
        continue;
      }
      const fs::path refused = root.path() / plant.refused;
      const std::string text = fmt::format("The folder {} {}", refused.string(), plant.refusal);
      // The code carries the refusal with it: its message and the folder can be had from the error
      // alone, for example "The folder", the path of downloads, then "must be a real directory,
      // not a link."
      EXPECT_TRUE(is_refused_folder(error)) << error.message();
      EXPECT_EQ(error.message(), text);
      EXPECT_EQ(refused_folder(error), refused);
      // The same code still compares equal to a standard condition, so callers that know nothing
      // of refused folders can handle it: permission denied for a foreign folder, too many link
      // levels for a link.
      EXPECT_EQ(error,
                plant.foreign ? std::errc::permission_denied : std::errc::too_many_symbolic_link_levels);
      // Nothing was added, removed, resized or rewritten, kept.part and a.log included.
      EXPECT_EQ(contents_of(real), before);
      // Exactly one record, even if a write judges the same way more than once, as with a move
      // that has two paths.
      EXPECT_EQ(refusals, 1);
      EXPECT_TRUE(capture.contains(log::Level::Warn, kFilesLogTarget, text));
    }
  }
}

// What a kill leaves is known by the names the temporary files are given.
TEST(TemporaryFiles, TheirNamesAreKnownAndTheyAreRemovedByThem) {
  test_support::TemporaryFolder folder;
  std::vector<fs::path> made;
  // Repeated so that a name which fits the pattern by chance does not carry the test. The files
  // have to outlast created, since the removal below expects to find all 64.
  for (int index = 0; index < 64; ++index) {
    auto created = create_temporary_file(folder.path());
    ASSERT_TRUE(created.has_value());
    EXPECT_TRUE(is_temporary_file_name(created->path.filename().string())) << created->path;
    made.push_back(created->path);
  }
  // An ordinary file beside them, which the removal has to leave alone.
  std::ofstream(folder.path() / "history.json") << "{}";
  EXPECT_EQ(remove_temporary_files(folder.path()), made.size());
  // One entry is left, which together with the count above shows that the temporary files went and
  // history.json stayed.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
  // A folder that cannot be read is an error and not a count of zero.
  EXPECT_EQ(remove_temporary_files(folder.path() / "missing"),
            std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory)));
}

}  // namespace
}  // namespace vakro::platform
