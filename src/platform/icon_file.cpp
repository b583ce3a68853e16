#include "platform/icon_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_handle.h"

namespace vakro::platform {

std::optional<std::vector<std::uint8_t>> read_icon_file(const std::string& path, std::size_t max_bytes) {
  // Non-blocking so that opening a pipe does not wait for a writer.
  const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) return std::nullopt;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  // Room for the file as it stands and a byte more, so that growth is seen;
  // more room only when it fills, never past `max_bytes`.
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, size + 1)));
  std::size_t filled = 0;
  while (filled < max_bytes) {
    if (filled == buffer.size()) buffer.resize(std::min(max_bytes, std::max<std::size_t>(2 * filled, 4096)));
    const ssize_t count = ::read(file.get(), buffer.data() + filled, buffer.size() - filled);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(count);
  }
  // Exactly as long as the file: the bytes may be kept for the rest of the process.
  return std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(filled));
}

}  // namespace vakro::platform
