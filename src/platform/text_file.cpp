/*
 * Wraps the bounded read and the atomic replacement so that their failures become one line of text
 * naming the path concerned. The functions share no state; failure() builds most of the messages.
 */
#include "platform/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/atomic_file.h"
#include "platform/bounded_read.h"

namespace vakro::platform {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> failure(const fs::path& path, std::string_view reason) {
  return std::unexpected(fmt::format("{}: {}", path.string(), reason));
}

}  // namespace

std::expected<std::string, std::string> read_text_file(const fs::path& path) {
  auto text = read_bounded(path, {.max_bytes = kMaxStateFileBytes});
  if (!text) return failure(path, text.error().message());
  return std::move(*text);
}

std::expected<void, std::string> keep_second_name(const fs::path& path, const fs::path& copy) {
  if (const std::error_code refused = check_folders_above(copy)) return failure(copy, refused.message());
  // linkat does not replace an existing name, so an earlier copy goes first; ENOENT only means
  // there was none.
  if (::unlink(copy.c_str()) != 0 && errno != ENOENT) return failure(copy, std::strerror(errno));
  // With flags 0 a symbolic link at `path` is itself linked, not followed.
  if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, copy.c_str(), 0) != 0)
    return failure(copy, std::strerror(errno));
  return {};
}

std::expected<void, std::string> write_file_atomically(const fs::path& path, std::string_view bytes) {
  fs::path temporary = path;
  temporary += ".tmp";
  auto replaced = replace_file(path, temporary, bytes);
  if (replaced) return {};
  if (replaced.error().step == ReplaceStep::LinkedTarget) {
    return failure(path, "is a symbolic link, not written");
  }
  // The refusal text already names its folder, so no path is put before it.
  if (replaced.error().step == ReplaceStep::RefusedFolder) return std::unexpected(replaced.error().refusal);
  return failure(replaced.error().path, replaced.error().error.message());
}

}  // namespace vakro::platform
