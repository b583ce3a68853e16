#include "platform/atomic_file.h"

#include "platform/last_errno.h"
#include "platform/private_files.h"
#include "platform/real_directory.h"

#include <array>
#include <cerrno>
#include <mutex>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace vakro::platform {
namespace {

namespace fs = std::filesystem;

std::unexpected<ReplaceError> failure(ReplaceStep step, const fs::path& path, std::error_code error) {
  return std::unexpected(ReplaceError{step, path, error});
}

// A few mutexes shared out by the hash of the temporary path: writers of one
// name always meet on the same mutex, writers of others rarely.
std::mutex& writer_mutex(const fs::path& temporary) {
  static std::array<std::mutex, 64> mutexes;
  std::error_code ignored;
  const fs::path key = fs::absolute(temporary, ignored).lexically_normal();
  return mutexes[fs::hash_value(key) % mutexes.size()];
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // Closes now, so that a failing close is seen.
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::optional<ReplaceError> refused(std::error_code error) {
  if (!is_refused_folder(error)) return std::nullopt;
  return ReplaceError{.step = ReplaceStep::RefusedFolder,
                      .path = refused_folder(error),
                      .error = error,
                      .refusal = error.message()};
}

}  // namespace

std::expected<void, ReplaceError> replace_file(const fs::path& target, const fs::path& temporary,
                                               std::string_view bytes, const ReplaceOptions& options) {
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(target, error))) {
    return failure(ReplaceStep::LinkedTarget, target,
                   std::make_error_code(std::errc::too_many_symbolic_link_levels));
  }
  if (auto refusal = refused(check_folders_above(target))) return std::unexpected(std::move(*refusal));
  if (options.create_folders && target.has_parent_path()) {
    error = create_private_folders(target.parent_path());
    if (auto refusal = refused(error)) return std::unexpected(std::move(*refusal));
    if (error) return failure(ReplaceStep::CreateFolder, target.parent_path(), error);
    // A link planted while the folders were made is refused too.
    if (auto refusal = refused(check_folders_above(target))) return std::unexpected(std::move(*refusal));
  }
  const std::scoped_lock lock(writer_mutex(temporary));
  if (options.replace_leftover && ::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
    return failure(ReplaceStep::CreateTemporary, temporary, last_errno());
  }
  Descriptor fd(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode));
  if (fd.get() < 0) return failure(ReplaceStep::CreateTemporary, temporary, last_errno());
  if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close()) {
    const std::error_code written = last_errno();
    ::unlink(temporary.c_str());
    return failure(ReplaceStep::WriteTemporary, temporary, written);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const std::error_code renamed = last_errno();
    ::unlink(temporary.c_str());
    return failure(ReplaceStep::Replace, target, renamed);
  }
  // The rename itself must reach the disk too; the new file is in place
  // either way, so a folder that cannot be flushed is no failure.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const Descriptor folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd.get() >= 0) ::fsync(folder_fd.get());
  return {};
}

}  // namespace vakro::platform
