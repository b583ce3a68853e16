#include "platform/bounded_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vakro::platform {

std::expected<std::string, std::error_code> read_bounded(const std::filesystem::path& path,
                                                         const BoundedRead& options) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (options.refuse_link ? O_NOFOLLOW : 0));
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    std::error_code error;
    if (count < 0) {
      error = std::error_code(errno, std::generic_category());
    } else if (text.size() + static_cast<std::size_t>(count) > options.max_bytes) {
      error = std::make_error_code(std::errc::file_too_large);
    } else if (count > 0) {
      text.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    ::close(fd);
    if (error) return std::unexpected(error);
    return text;
  }
}

}  // namespace vakro::platform
