#pragma once
// A file that lives in memory only (memfd), for handing a child its input
// without a pipe to keep fed: the child reads it as its standard input
// (Stdio::File), and a child that ends early leaves nobody blocked on a
// write. Any thread.
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <system_error>

#include "platform/file_handle.h"

namespace vakro::platform {

// Close-on-exec, holding `bytes`, its offset at the start. `name` only
// labels it in /proc.
[[nodiscard]] std::expected<FileHandle, std::error_code> memory_file(std::string_view name,
                                                                     std::span<const std::uint8_t> bytes);

}  // namespace vakro::platform
