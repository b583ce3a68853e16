/*
 * Walks from a folder up towards the root and refuses the first existing step that is not a real
 * directory or has a foreign owner. The walk ends at the first base folder it meets, so that
 * folder and what lies above it go unexamined; missing folders are passed over. Creation is
 * wrapped in two such walks, one before and one after, and FolderNaming affects nothing but the
 * wording of a failure.
 */
#include "store/real_directory.h"

#include <array>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "platform/folders.h"
#include "platform/private_files.h"

namespace vakro::store {
namespace {

namespace fs = std::filesystem;

std::string refused(FolderNaming naming, const fs::path& folder) {
  if (naming == FolderNaming::DownloadCache)
    return "The download cache must be a real directory, not a link.";
  return fmt::format("The folder {} must be a real directory, not a link.", folder.string());
}

std::string foreign(FolderNaming naming, const fs::path& folder) {
  if (naming == FolderNaming::DownloadCache) return "The download cache belongs to another user.";
  return fmt::format("The folder {} belongs to another user.", folder.string());
}

std::string not_inspected(FolderNaming naming, const fs::path& folder, const std::error_code& error) {
  if (naming == FolderNaming::DownloadCache)
    return fmt::format("Could not inspect the download cache ({}).", error.message());
  return fmt::format("Could not inspect the folder {} ({}).", folder.string(), error.message());
}

std::string not_created(FolderNaming naming, const fs::path& folder, const std::error_code& error) {
  if (naming == FolderNaming::DownloadCache)
    return fmt::format("Could not create the download cache ({}).", error.message());
  return fmt::format("Could not create the folder {} ({}).", folder.string(), error.message());
}

// Where the launcher's own folders begin: what lies at or above these is the
// user's or the system's, not something the launcher made.
std::array<std::optional<fs::path>, 6> base_folders() {
  // Stays empty when the executable's path is unknown; is_base_folder skips empty slots.
  std::optional<fs::path> program_folder;
  if (auto program = platform::executable_path()) program_folder = program->parent_path();
  return {platform::data_home(),   platform::cache_home(),       platform::state_home(),
          platform::config_home(), platform::temporary_folder(), program_folder};
}

bool is_base_folder(const fs::path& folder, const std::array<std::optional<fs::path>, 6>& bases) {
  const fs::path normal = folder.lexically_normal();
  for (const std::optional<fs::path>& base : bases) {
    if (!base) continue;
    fs::path own = base->lexically_normal();
    // Normalising "/tmp/" keeps the trailing slash and so leaves no file name; its parent is
    // "/tmp", the form the walked folder has, and the two compare equal.
    if (!own.has_filename()) own = own.parent_path();
    if (own == normal) return true;
  }
  return false;
}

}  // namespace

std::expected<void, std::string> check_real_directory(const fs::path& path, FolderNaming naming) {
  const auto bases = base_folders();
  for (fs::path at = path.lexically_normal(); !at.empty(); at = at.parent_path()) {
    if (!at.has_filename()) at = at.parent_path();
    if (is_base_folder(at, bases)) break;
    std::error_code error;
    // symlink_status describes the link itself; status would follow it and report the directory
    // behind it.
    const fs::file_status own = fs::symlink_status(at, error);
    // The type is tested before the error because a missing path may set the error too. It is no
    // failure here: its parents still have to be checked.
    if (own.type() != fs::file_type::not_found) {
      if (error) return std::unexpected(not_inspected(naming, at, error));
      if (!fs::is_directory(own)) return std::unexpected(refused(naming, at));
      const std::expected<bool, std::error_code> mine = platform::owned_by_user_or_system(at);
      if (!mine) return std::unexpected(not_inspected(naming, at, mine.error()));
      if (!*mine) return std::unexpected(foreign(naming, at));
    }
    // The root is its own parent, so without this an absolute path outside every base would loop
    // forever. A relative path ends at the empty path instead.
    if (at == at.parent_path()) break;
  }
  return {};
}

std::expected<void, std::string> ensure_real_directory(const fs::path& path, FolderNaming naming) {
  // Checking first keeps folders from being created below a link; the second check covers those
  // that did not exist during the first.
  if (auto checked = check_real_directory(path, naming); !checked) return checked;
  if (const std::error_code error = platform::create_private_folders(path))
    return std::unexpected(not_created(naming, path, error));
  return check_real_directory(path, naming);
}

}  // namespace vakro::store
