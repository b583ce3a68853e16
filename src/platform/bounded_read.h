#pragma once
// Reading a whole file of bounded size through a descriptor opened
// close-on-exec. Files under /proc report no size, so every file is read to
// its end.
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

// std::errc::file_too_large when the file holds more than `max_bytes`.
[[nodiscard]] std::expected<std::string, std::error_code> read_bounded(const std::filesystem::path& path,
                                                                       const BoundedRead& options);

}  // namespace vakro::platform
