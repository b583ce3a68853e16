/*
 * Wraps the POSIX calls for handling files so that each failure comes back as a std::error_code.
 * For writing, create_temporary_file yields a handle and path, write_all and flush_to_disk fill
 * the file, and move_without_replacing gives it its final name; the caller chains these steps. For
 * reading, open_no_follow gives the handle that facts_of, identity_of and read_up_to work on.
 * remove_temporary_files finds leftovers by the same prefix, length and alphabet that
 * create_temporary_file uses, so those constants bind both.
 */
#include "platform/file_steps.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <random>

#include "platform/last_errno.h"
#include "platform/private_files.h"
#include "platform/real_directory.h"

namespace vakro::platform {
namespace {

namespace fs = std::filesystem;

// Has a single message, so the error number is ignored.
class TemporaryNameErrors final : public std::error_category {
 public:
  const char* name() const noexcept override { return "vakro.temporary"; }
  std::string message(int) const override { return "too many temporary files exist"; }
};

constexpr std::uint32_t kTemporaryNameAttempts = 65'536;
constexpr std::string_view kTemporaryPrefix = ".tmp";
// Six places with 62 possible characters give 56,800,235,584 names, so a clash is rare unless the
// folder is flooded.
constexpr std::size_t kTemporarySuffixLength = 6;
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

struct DirectoryClose {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

std::string random_suffix() {
  // One generator per thread, seeded once, needs no lock. Two threads or processes may still draw
  // the same suffix; the exclusive open settles that.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  // Both bounds are included, hence size() - 1: the picks run from 0 to 61.
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string suffix(kTemporarySuffixLength, ' ');
  for (char& c : suffix) c = kAlphabet[pick(generator)];
  return suffix;
}

// Drops what was taken from the front and goes on: if 4 of 10 bytes are written, the next call
// offers the last 6. After an error, part of the bytes may already be in the file. Empty input
// succeeds without a write.
std::error_code write_all_to(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return last_errno();
    // Without this, a write that takes nothing would loop forever.
    if (written == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::expected<FileHandle, std::error_code> open_no_follow(const fs::path& path) {
  // O_NOFOLLOW covers the last component only; links among the folders above are followed.
  // O_NOCTTY keeps a terminal device from becoming the process's controlling terminal.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(last_errno());
  return FileHandle(fd);
}

std::expected<OpenFileFacts, std::error_code> facts_of(const FileHandle& file) {
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return std::unexpected(last_errno());
  OpenFileFacts facts{.size = static_cast<std::uint64_t>(status.st_size)};
  if (S_ISREG(status.st_mode)) {
    facts.kind = FileKind::Regular;
  } else if (S_ISDIR(status.st_mode)) {
    facts.kind = FileKind::Directory;
  }
  return facts;
}

namespace {

FileIdentity identity_from(const struct stat& status) {
  const auto nanoseconds = [](const timespec& time) {
    // Widened to 64 bits before multiplying: 2 s and 5 ns become 2,000,000,005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
  };
  return {.device = static_cast<std::uint64_t>(status.st_dev),
          .inode = static_cast<std::uint64_t>(status.st_ino),
          .size = static_cast<std::uint64_t>(status.st_size),
          .modified_ns = nanoseconds(status.st_mtim),
          .changed_ns = nanoseconds(status.st_ctim)};
}

}  // namespace

std::expected<FileIdentity, std::error_code> identity_of(const FileHandle& file) {
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return std::unexpected(last_errno());
  return identity_from(status);
}

// Equal to identity_of an open handle when `path` still names that same file in the same state. A
// link put in its place gives the link's own inode and so compares unequal.
std::expected<FileIdentity, std::error_code> identity_at(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::unexpected(last_errno());
  return identity_from(status);
}

std::expected<std::string, std::error_code> read_up_to(const FileHandle& file, std::size_t max_bytes) {
  std::string text;
  std::array<char, 16 * 1024> buffer;
  while (text.size() < max_bytes) {
    // Never asks for more than is left: with a limit of 20,000 the reads want at most 16,384 and
    // then 3,616 bytes. A result of exactly `max_bytes` does not tell whether the file ends there,
    // so a caller that must know asks for one byte more.
    const std::size_t want = std::min(buffer.size(), max_bytes - text.size());
    const ssize_t got = ::read(file.get(), buffer.data(), want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(last_errno());
    if (got == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return text;
}

// The category is static because error codes are equal only if they refer to the same category
// object. The value is 1 since 0 would read as success.
std::error_code no_temporary_name() {
  static const TemporaryNameErrors category;
  return {1, category};
}

std::expected<TemporaryFile, std::error_code> create_temporary_file(const fs::path& folder) {
  if (const std::error_code refused = check_folder_and_above(folder)) return std::unexpected(refused);
  for (std::uint32_t attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    fs::path path = folder / (std::string(kTemporaryPrefix) + random_suffix());
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, kPrivateFileMode);
    if (fd >= 0) return TemporaryFile{FileHandle(fd), std::move(path)};
    // A taken name or an interrupted open uses up one attempt and draws a new name. Other errors,
    // such as a missing folder, would only repeat and end the search at once.
    if (errno != EEXIST && errno != EINTR) return std::unexpected(last_errno());
  }
  return std::unexpected(no_temporary_name());
}

// The whole name must be ten characters: ".tmpAb3xZ9" fits, ".tmpAb3" and ".tmpAb3xZ9.json" do
// not.
bool is_temporary_file_name(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix)) return false;
  const std::string_view suffix = name.substr(kTemporaryPrefix.size());
  return suffix.size() == kTemporarySuffixLength &&
         suffix.find_first_not_of(kAlphabet) == std::string_view::npos;
}

// Name and kind alone decide, so a temporary file that a live writer still needs would go too;
// call it when no writer is at work in the folder.
std::expected<std::size_t, std::error_code> remove_temporary_files(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_errno());
  // Names are judged and deleted relative to the folder opened, so a link
  // swapped in for it afterwards leads nowhere.
  const std::unique_ptr<DIR, DirectoryClose> directory(::fdopendir(fd));
  // On success the stream owns `fd` and closedir closes it. On failure `fd` is still ours to
  // close, and the error is taken first because close may overwrite errno.
  if (!directory) {
    const std::error_code error = last_errno();
    ::close(fd);
    return std::unexpected(error);
  }
  std::size_t removed = 0;
  while (true) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. The
    // calls further down may have set it, so it is cleared on every round.
    errno = 0;
    const dirent* entry = ::readdir(directory.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(last_errno());
      return removed;
    }
    if (!is_temporary_file_name(entry->d_name)) continue;
    struct stat status {};
    if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) continue;
    if (::unlinkat(fd, entry->d_name, 0) == 0) ++removed;
  }
}

std::error_code write_all(const FileHandle& file, std::string_view bytes) {
  return write_all_to(file.get(), bytes);
}

// Belongs before the move to a final name; otherwise a crash could leave that name on incomplete
// contents.
std::error_code flush_to_disk(const FileHandle& file) {
  if (::fsync(file.get()) != 0) return last_errno();
  return {};
}

// Offset 0 with length 0 means the whole file. Pages not yet written out are not dropped, so
// flush_to_disk should come first. The result is ignored because this is only advice.
void forget_cached(const FileHandle& file) {
  (void)::posix_fadvise(file.get(), 0, 0, POSIX_FADV_DONTNEED);
}

std::error_code move_without_replacing(const fs::path& from, const fs::path& to) {
  if (const std::error_code refused = check_folders_above(to)) return refused;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EINVAL and ENOSYS mean the file system or kernel lacks the flag, and only they lead to the
  // fallback. EEXIST goes back to the caller, as does EXDEV for paths on different file systems:
  // nothing is copied. In the fallback both names lead to the same file between link and unlink.
  if (errno != EINVAL && errno != ENOSYS) return last_errno();
  // A file system without RENAME_NOREPLACE: a hard link fails on an
  // existing name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return last_errno();
  ::unlink(from.c_str());
  return {};
}

}  // namespace vakro::platform
