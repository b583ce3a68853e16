/*
 * Checks the folders above the path, then appends the bytes with a single write that is repeated
 * only when a signal interrupted it before anything was written.
 */
#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/real_directory.h"

namespace vakro::platform {

std::error_code append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  if (const std::error_code refused = check_folders_above(path)) return refused;
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return {errno, std::generic_category()};
  std::error_code error;
  while (true) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      error = {errno, std::generic_category()};
    } else if (static_cast<std::size_t>(written) != bytes.size()) {
      // A short write is reported and not continued, since the rest could land behind another
      // process's line.
      error = std::make_error_code(std::errc::no_space_on_device);
    }
    break;
  }
  ::close(fd);
  return error;
}

}  // namespace vakro::platform
