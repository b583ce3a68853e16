/*
 * Reads a text file whole, and replaces one by writing a temporary file beside it and renaming
 * that over the target. The temporary is flushed and closed before the rename, so the target's
 * name does not move to bytes still waiting to be written. When a step after its creation fails,
 * the temporary is unlinked and the target keeps its old content.
 */
#include "settings/state_file.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

namespace vakro::settings {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> failure(const fs::path& path, std::string_view reason) {
  return std::unexpected(fmt::format("{}: {}", path.string(), reason));
}

// Reads errno, so it must run before any call that could change it.
std::unexpected<std::string> os_failure(const fs::path& path) {
  return failure(path, std::error_code(errno, std::generic_category()).message());
}

// Closes the descriptor it holds when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor number twice.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // Closes now, so that a failing close is seen.
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

// A write may take only part of the bytes: if 4 of 10 are accepted, the loop continues with the
// other 6. An interrupted call is retried, and a zero result ends the loop as a failure instead of
// spinning.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Writes and flushes a new file at `tmp`; an earlier file or link there is
// removed first, so nothing is written through a link planted at that name.
std::expected<void, std::string> write_flushed(const fs::path& tmp, std::string_view bytes) {
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return os_failure(tmp);
  // O_EXCL makes the open fail if something has appeared at the name since the unlink.
  Descriptor fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) return os_failure(tmp);
  // The error text is built before the descriptor's destructor runs, so a close there cannot alter
  // the reported errno.
  if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close()) return os_failure(tmp);
  return {};
}

}  // namespace

std::expected<std::string, std::string> read_text_file(const fs::path& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return os_failure(path);
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return os_failure(path);
    // Zero bytes means end of file, so an empty file yields an empty string, not an error.
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

std::expected<void, std::string> write_file_atomically(const fs::path& path, std::string_view bytes) {
  std::error_code error;
  // The rename would replace a link itself, not the file it points to. A missing target is no link
  // and passes.
  if (fs::is_symlink(fs::symlink_status(path, error)))
    return failure(path, "is a symbolic link, not written");
  // A bare file name has an empty parent, for which there is no directory to create.
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), error);
    if (error) return failure(path.parent_path(), error.message());
  }
  fs::path tmp = path;
  tmp += ".tmp";
  if (auto written = write_flushed(tmp, bytes); !written) {
    ::unlink(tmp.c_str());
    return written;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    // Taken before the unlink, which may overwrite errno.
    auto renamed = os_failure(path);
    ::unlink(tmp.c_str());
    return renamed;
  }
  return {};
}

}  // namespace vakro::settings
