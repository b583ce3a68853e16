#include "store/real_directory.h"

#include <system_error>

#include <fmt/format.h>

namespace vakro::store {

namespace fs = std::filesystem;

std::expected<void, std::string> check_real_directory(const fs::path& path) {
  for (fs::path at = path; !at.empty(); at = at.parent_path()) {
    std::error_code error;
    const fs::file_status own = fs::symlink_status(at, error);
    if (own.type() != fs::file_type::not_found) {
      if (error)
        return std::unexpected(fmt::format("Could not inspect the download cache ({}).", error.message()));
      if (!fs::is_directory(own))
        return std::unexpected("The download cache must be a real directory, not a link.");
    }
    if (at == at.parent_path()) break;
  }
  return {};
}

std::expected<void, std::string> ensure_real_directory(const fs::path& path) {
  if (auto checked = check_real_directory(path); !checked) return checked;
  std::error_code error;
  fs::create_directories(path, error);
  if (error)
    return std::unexpected(fmt::format("Could not create the download cache ({}).", error.message()));
  return check_real_directory(path);
}

}  // namespace vakro::store
