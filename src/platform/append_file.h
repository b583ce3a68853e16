#pragma once
// Log files that several processes append to: each piece goes in one
// write of a descriptor opened for appending, so lines of different writers
// never interleave. Any thread.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace vakro::platform {

// Appends `bytes` to the file, creating it (owner-only) when missing; a link
// in its place is refused, and so is a folder that check_folders_above
// (platform/real_directory.h) refuses.
[[nodiscard]] std::error_code append_to_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vakro::platform
