/*
 * Opens a path, checks what was opened and reads it in blocks into a string. Every failure after
 * the open goes through one error variable, so the descriptor is closed in one place before the
 * result is returned.
 */
#include "platform/bounded_read.h"

#include "platform/last_errno.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace vakro::platform {
namespace {

class FileErrors final : public std::error_category {
 public:
  const char* name() const noexcept override { return "vakro.file"; }
  std::string message(int) const override { return "not an ordinary file"; }
};

}  // namespace

std::error_code not_ordinary_file() {
  // Error codes keep a pointer to their category and compare it by address, so there has to be one
  // object that outlives them.
  static const FileErrors category;
  return {1, category};
}

std::expected<std::string, std::error_code> read_bounded(const std::filesystem::path& path,
                                                         const BoundedRead& options) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (options.refuse_link ? O_NOFOLLOW : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return std::unexpected(last_errno());
  std::error_code error;
  std::string text;
  struct stat status {};
  // Asking the descriptor and not the path makes sure that the file checked is the file read.
  if (::fstat(fd, &status) != 0) {
    error = last_errno();
  } else if (S_ISDIR(status.st_mode)) {
    error = std::make_error_code(std::errc::is_a_directory);
  } else if (!S_ISREG(status.st_mode)) {
    error = not_ordinary_file();
  } else if (static_cast<std::uintmax_t>(status.st_size) > options.max_bytes) {
    error = std::make_error_code(std::errc::file_too_large);
  }
  while (!error) {
    char buffer[16384];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      error = last_errno();
    } else if (count == 0) {
      break;
    } else if (static_cast<std::size_t>(count) > options.max_bytes - text.size()) {
      // The text never exceeds the cap, so the subtraction cannot wrap. With a cap of 20000 and
      // 16384 bytes held, 3616 more still fit.
      error = std::make_error_code(std::errc::file_too_large);
    } else {
      text.append(buffer, static_cast<std::size_t>(count));
    }
  }
  ::close(fd);
  if (error) return std::unexpected(error);
  return text;
}

}  // namespace vakro::platform
