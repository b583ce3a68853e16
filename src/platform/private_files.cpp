#include "platform/private_files.h"

#include <sys/stat.h>

#include <cerrno>

namespace vakro::platform {

namespace fs = std::filesystem;

std::error_code create_private_folders(const fs::path& folder) {
  fs::path at;
  for (const fs::path& part : folder.lexically_normal()) {
    at /= part;
    if (part.empty() || part == at.root_path() || part == "." || part == "..") continue;
    if (::mkdir(at.c_str(), kPrivateFolderMode) == 0) continue;
    const int failure = errno;
    if (failure == EEXIST) continue;
    // An ancestor the user may not create can still exist.
    std::error_code ignored;
    if ((failure == EACCES || failure == EPERM || failure == EROFS) && fs::is_directory(at, ignored)) continue;
    return {failure, std::generic_category()};
  }
  std::error_code error;
  if (!fs::is_directory(folder, error) && !error) error = std::make_error_code(std::errc::not_a_directory);
  return error;
}

}  // namespace vakro::platform
