#pragma once
// Reading a cached icon or picture. The catalogue reads icons under its
// lock, so the read is bounded and cannot wait on anything but a plain file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vakro::platform {

// The first `max_bytes` bytes of the regular file at `path`, or none when it
// cannot be opened or read, is a link (not followed), or is no regular file
// (a pipe or a device is never waited on).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> read_icon_file(const std::string& path,
                                                                      std::size_t max_bytes);

}  // namespace vakro::platform
