#pragma once
// Reading a whole file of bounded size through a descriptor opened
// close-on-exec and non-blocking, so a FIFO or a device standing where a
// state file belongs is refused at once instead of hanging the reader. Files
// under /proc report no size, so every file is read to its end and the cap
// holds there too.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace vakro::platform {

struct BoundedRead {
  std::size_t max_bytes = 0;
  bool refuse_link = false;  // a link as the last component fails with ELOOP
};

// std::errc::file_too_large when the file holds more than `max_bytes` (known
// from its size before any byte is read); std::errc::is_a_directory for a
// folder; not_ordinary_file() when it is a FIFO, a device or a socket.
[[nodiscard]] std::expected<std::string, std::error_code> read_bounded(const std::filesystem::path& path,
                                                                       const BoundedRead& options);

// "not an ordinary file": what stands there is no file to read, and opening
// it as one could hang or have effects.
[[nodiscard]] std::error_code not_ordinary_file();

}  // namespace vakro::platform
