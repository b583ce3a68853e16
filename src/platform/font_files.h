#pragma once
// Font files on the machine: their size, their bytes read whole under a
// cap, and the system's font configuration (fontconfig) asked for a family.
// Callable from any thread.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vakro::platform {

// What stands at a path, links followed; none when nothing can be learnt.
struct FileFacts {
  bool regular = false;
  std::uintmax_t size = 0;
};
[[nodiscard]] std::optional<FileFacts> file_facts(const std::filesystem::path& path);

// The whole file, read into the process's own memory through a
// non-blocking descriptor, so nothing done to the file afterwards (cut
// short in place, replaced, removed) reaches the bytes; fails with
// std::errc::file_too_large past `max_bytes`, and for anything but an
// ordinary file.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::error_code> read_font_file(
    const std::filesystem::path& path, std::size_t max_bytes);

// Gives back the pages of `bytes`, which lie in the program's own
// read-only data (a mapping of its file, which the system lets no one
// write while the program runs): they leave the process's memory, and the next read takes them from
// the file again (from the page cache, as a rule). Only the whole pages
// inside `bytes` go, so what shares its first or last page is left alone.
void drop_file_pages(std::span<const std::uint8_t> bytes);

// The font files fontconfig names for a family, best match first: only
// files whose family is the one asked for, not its substitutes.
[[nodiscard]] std::vector<std::filesystem::path> system_font_files(std::string_view family);

}  // namespace vakro::platform
