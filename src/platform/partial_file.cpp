/*
 * Owns one file descriptor in a move-only object and adds two helpers that work on paths. The
 * static openers fix what the descriptor can do, and the members then act on it alone, so they do
 * not look at the path again. Reads, writes and flushes cut short by a signal are tried again;
 * other failures return as error codes. A finished file should go through flush before
 * move_into_place, which itself flushes only the folder, not the file's contents.
 */
#include "platform/partial_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/last_errno.h"
#include "platform/private_files.h"
#include "platform/real_directory.h"

namespace vakro::platform {

// The source is left at -1, so one object alone closes the descriptor.
PartialFile::PartialFile(PartialFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PartialFile& PartialFile::operator=(PartialFile&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

PartialFile::~PartialFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<PartialFile, std::error_code> PartialFile::create_empty(const std::filesystem::path& path) {
  // O_NOFOLLOW below covers the last component only; the folders above it need this check of their
  // own.
  if (const std::error_code refused = check_folders_above(path)) return std::unexpected(refused);
  // A link planted at the partial name is never followed: it would have
  // the download overwrite whatever it points at.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
  if (fd < 0) return std::unexpected(last_errno());
  return PartialFile(fd);
}

std::expected<PartialFile, std::error_code> PartialFile::open_for_append(const std::filesystem::path& path) {
  if (const std::error_code refused = check_folders_above(path)) return std::unexpected(refused);
  // With no O_CREAT a missing file is an error, and O_APPEND puts each write at the current end of
  // the file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_errno());
  // A part kept by an older build becomes private like a new one.
  ::fchmod(fd, kPrivateFileMode);
  return PartialFile(fd);
}

std::expected<PartialFile, std::error_code> PartialFile::open_for_reading(const std::filesystem::path& path) {
  // O_NONBLOCK only keeps a pipe's open from hanging; reads of ordinary
  // files ignore it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(last_errno());
  return PartialFile(fd);
}

std::error_code PartialFile::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return last_errno();
    // The kernel may take part of the bytes: of 100 with 60 taken, the last 40 go round again.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

void PartialFile::start_writing_back(std::uint64_t offset, std::uint64_t length) {
  (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

std::error_code PartialFile::flush() {
  while (::fsync(fd_) != 0)
    if (errno != EINTR) return last_errno();
  return {};
}

std::expected<std::size_t, std::error_code> PartialFile::read_at(std::uint64_t offset,
                                                                 std::span<std::uint8_t> buffer) const {
  while (true) {
    // pread takes its own offset and leaves the descriptor's alone, so reading does not disturb
    // other use of it.
    const ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(last_errno());
  }
}

std::expected<std::uint64_t, std::error_code> PartialFile::size() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return std::unexpected(last_errno());
  return static_cast<std::uint64_t>(status.st_size);
}

bool touch_file(const std::filesystem::path& path) {
  if (check_folders_above(path)) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  // A null time means now, for the access time as well as the modification time.
  const bool touched = ::futimens(fd, nullptr) == 0;
  ::close(fd);
  return touched;
}

std::error_code move_into_place(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (const std::error_code refused = check_folders_above(from)) return refused;
  if (const std::error_code refused = check_folders_above(to)) return refused;
  std::error_code error;
  // This replaces an existing `to` in one step; across file systems it fails instead of copying.
  std::filesystem::rename(from, to, error);
  if (error) return error;
  // A bare name such as "part.bin" has an empty parent, which cannot be opened, so "." stands for
  // it.
  const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::fsync(fd);
    ::close(fd);
  }
  return {};
}

}  // namespace vakro::platform
