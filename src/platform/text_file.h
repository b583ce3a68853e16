#pragma once
// Reading and replacing small text files such as the window host's persisted
// state. A file is replaced through a temporary sibling named like it with
// ".tmp" appended (platform/atomic_file.h), so a reader sees the old file or
// the new one, never a part. Callable from any thread.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vakro::platform {

// Far more than the settings ever hold; a larger file is never read.
inline constexpr std::size_t kMaxStateFileBytes = 8 * 1024 * 1024;

// The whole file; the error is "<path>: <reason>". A FIFO, a device or a
// folder fails at once ("not an ordinary file"), and so does a file of more
// than kMaxStateFileBytes, without being read.
[[nodiscard]] std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path);

// Gives the file at `path` the second name `copy` (a hard link), replacing
// an earlier `copy`, so its bytes outlive a replacement of `path` without
// being read or copied; what stands there (a FIFO too) is kept as it is.
// The error is "<copy>: <reason>".
[[nodiscard]] std::expected<void, std::string> keep_second_name(const std::filesystem::path& path,
                                                                const std::filesystem::path& copy);

// Creates the missing folders and replaces `path` with `bytes`. Refuses a
// `path` that is a symbolic link. The error is "<path>: <reason>" with the
// path of the step that failed, or the refusal of a folder on the way
// (platform/real_directory.h), which names it.
[[nodiscard]] std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                                     std::string_view bytes);

}  // namespace vakro::platform
