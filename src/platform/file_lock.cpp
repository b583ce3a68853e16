/*
 * Takes flock locks on files opened here and ties each lock to the life of its descriptor.
 * FileLock opens and locks in one step, while LockFile keeps an unlocked descriptor and hands it
 * to a FileLock once a try succeeds. In both, -1 means that nothing is owned, which is what a move
 * leaves behind.
 */
#include "platform/file_lock.h"

#include "platform/last_errno.h"
#include "platform/real_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vakro::platform {
namespace {

std::expected<int, std::error_code> open_lock_file(const std::filesystem::path& path) {
  if (const std::error_code refused = check_folders_above(path)) return std::unexpected(refused);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(last_errno());
  return fd;
}

// A signal can interrupt a waiting flock, so EINTR starts the call again instead of reaching the
// caller as a failure.
std::error_code lock_descriptor(int fd, int operation) {
  int result = 0;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result != 0 ? last_errno() : std::error_code{};
}

std::expected<int, std::error_code> lock_file(const std::filesystem::path& path, int operation) {
  auto fd = open_lock_file(path);
  if (!fd) return fd;
  // The error is stored before close runs, since close may change errno.
  if (const std::error_code error = lock_descriptor(*fd, operation)) {
    ::close(*fd);
    return std::unexpected(error);
  }
  return fd;
}

}  // namespace

std::expected<FileLock, std::error_code> FileLock::acquire(const std::filesystem::path& path) {
  auto fd = lock_file(path, LOCK_EX);
  if (!fd) return std::unexpected(fd.error());
  return FileLock(*fd);
}

std::expected<FileLock, std::error_code> FileLock::try_acquire(const std::filesystem::path& path) {
  auto fd = lock_file(path, LOCK_EX | LOCK_NB);
  if (!fd) return std::unexpected(fd.error());
  return FileLock(*fd);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // The lock held so far is released before the other one is taken over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Closing the only descriptor of the open file releases its lock.
FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<LockFile, std::error_code> LockFile::open(const std::filesystem::path& path) {
  auto fd = open_lock_file(path);
  if (!fd) return std::unexpected(fd.error());
  return LockFile(*fd);
}

LockFile::LockFile(LockFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LockFile::~LockFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<FileLock, std::error_code> LockFile::try_lock() {
  if (fd_ < 0) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  if (const std::error_code error = lock_descriptor(fd_, LOCK_EX | LOCK_NB)) return std::unexpected(error);
  // The exchange leaves -1 here, so the descriptor has one owner and a further try_lock fails with
  // bad_file_descriptor.
  return FileLock(std::exchange(fd_, -1));
}

// On Linux EWOULDBLOCK, which a refused LOCK_NB gives, has the same value as EAGAIN, the errno
// behind this condition.
bool is_lock_busy(std::error_code error) {
  return error == std::errc::resource_unavailable_try_again;
}

bool lock_held_elsewhere(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  int result = 0;
  do {
    // A shared lock conflicts only with an exclusive one, so two probes at the same moment do not
    // report each other as holders.
    result = ::flock(fd, LOCK_SH | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  const bool busy = result != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // also gives back a shared lock taken
  return busy;
}

}  // namespace vakro::platform
