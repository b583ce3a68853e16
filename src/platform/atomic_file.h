#pragma once
// Replacing a whole file in one step: the bytes go to a temporary sibling
// that is flushed to disk and then renamed over the file, so a reader (or a
// process killed mid-write) leaves the old file or the new one, never a
// part. The file and any folder created for it are owner-only
// (platform/private_files.h). Nothing is written through a link or into
// another user's folder inside the launcher's own folders
// (check_folders_above, platform/real_directory.h): such a write is
// refused and logged once for that folder. Callers choose the temporary name
// and turn the failing step into their own texts. Callable from any thread:
// writes that share a temporary name are serialised within the process.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/real_directory.h"

namespace vakro::platform {

struct ReplaceOptions {
  bool create_folders = true;    // create the target's missing folders first
  bool replace_leftover = true;  // remove whatever stands at the temporary name; false: fail on it
};

enum class ReplaceStep : std::uint8_t {
  LinkedTarget,     // the target is a symbolic link; nothing was done
  RefusedFolder,    // a folder above the target is a link or another user's; nothing was written
  CreateFolder,     // the target's folder could not be created
  CreateTemporary,  // the temporary file could not be created (a leftover stays untouched)
  WriteTemporary,   // writing, flushing or closing it failed; it was removed
  Replace,          // the rename failed; the temporary file was removed
};

struct ReplaceError {
  ReplaceStep step = ReplaceStep::Replace;
  std::filesystem::path path;  // the folder, the temporary file or the target, by step
  std::error_code error;
  std::string refusal{};  // RefusedFolder: the refusal, naming the folder
};

// A link planted at the temporary name is removed, never written through.
[[nodiscard]] std::expected<void, ReplaceError> replace_file(const std::filesystem::path& target,
                                                             const std::filesystem::path& temporary,
                                                             std::string_view bytes,
                                                             const ReplaceOptions& options = {});

}  // namespace vakro::platform
