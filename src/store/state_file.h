#pragma once
// The store's atomic writer for its state files and cached pictures: the
// bytes go to a temporary sibling whose name swaps the file's extension for
// "tmp" ("installed.json" through "installed.tmp"), flushed, then renamed
// over the file (platform/atomic_file.h). Callable from any thread; two
// writes of one file within the process wait for each other.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vakro::store {

// "state.json" -> "state.tmp"; a name without a dot, or whose only dot is
// its first character, gets ".tmp" appended (".config" -> ".config.tmp").
[[nodiscard]] std::filesystem::path temporary_sibling(const std::filesystem::path& target);

// Creates the missing folders (owner-only) and replaces `target` with
// `bytes`, leaving it owner-only. A folder of the launcher's on the way
// that is a link or another user's is refused with the text of
// check_real_directory naming that folder (platform::replace_file), and so
// is a target that is a link; a stale temporary file is overwritten. Texts: "no parent folder",
// "couldn't create {folder} ({reason})", "couldn't write {temporary} ({reason})",
// "couldn't replace {target} ({reason})".
[[nodiscard]] std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                                 std::string_view bytes);

}  // namespace vakro::store
