/*
 * Turns the executable's place, the per-user data folder and the temporary folder, all fetched
 * through FolderSources, into a UserDirs pair, and that pair into fixed paths. resolve_user_dirs
 * tries the portable layout first and the per-user folder second. temporary_user_dirs is the
 * separate fallback and tries to create its folder, not only name it. The path builders just join
 * names onto a pair the caller already has; screenshot_cache_path also takes names from its caller
 * and checks them before joining.
 */
#include "store/user_dirs.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <system_error>

#include <fmt/format.h>

#include "base/file_names.h"
#include "base/log.h"
#include "platform/private_files.h"

namespace vakro::store {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxNameLength = 128;
// The fallback folders are chosen while the backend is built.
constexpr std::string_view kFallbackLogTarget = "brusvorn_launcher_native::backend";

bool is_lower_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Windows holds names without regard to case: one product's pictures get
// one folder.
bool is_picture_folder_name(std::string_view id) {
  // is_safe_product_id bounds the length but lets capitals and "_" through, so the second test
  // narrows the set: "my-app" passes, "My-App" and "my_app" do not.
  return is_safe_product_id(id) &&
         std::ranges::all_of(id, [](char c) { return is_lower_or_digit(c) || c == '-'; }) &&
         is_windows_safe_file_name(id);
}

}  // namespace

std::optional<fs::path> portable_data_root(const FolderSources& sources) {
  const std::optional<fs::path> executable = sources.executable_path();
  // A bare file name has no parent, so there is no folder to look for the marker in.
  if (!executable || !executable->has_parent_path()) return std::nullopt;
  const fs::path folder = executable->parent_path();
  std::error_code error;
  // status follows links, so a link is judged by what it points to; a marker that cannot be
  // examined counts as absent.
  const fs::file_status marker = fs::status(folder / "portable.txt", error);
  if (error || !fs::exists(marker) || fs::is_directory(marker)) return std::nullopt;
  return folder / "VeZuzorariData";
}

std::expected<UserDirs, std::string> resolve_user_dirs(const FolderSources& sources) {
  if (auto root = portable_data_root(sources)) return user_dirs_for(*root);
  const std::optional<fs::path> data = sources.local_app_data();
  if (!data) return std::unexpected("no per-user data folder on this system");
  const std::optional<fs::path> cache = sources.local_app_data();
  if (!cache) return std::unexpected("no per-user cache folder on this system");
  // Both members name the same folder, without the "data" and "cache" subfolders that
  // user_dirs_for adds, so file names under the two must not clash.
  return UserDirs{*data / "VeZuzorari", *cache / "VeZuzorari"};
}

UserDirs user_dirs_for(const fs::path& base) {
  return UserDirs{base / "data", base / "cache"};
}

UserDirs temporary_user_dirs(const FolderSources& sources) {
  const fs::path temporary = sources.temporary_folder();
  const fs::path shared = temporary / "vezuzorari";
  const std::expected<void, std::string> claimed = platform::claim_private_folder(shared);
  if (claimed) return user_dirs_for(shared);
  log::warn(kFallbackLogTarget, "not keeping files in {}: {}", shared.string(), claimed.error());
  std::expected<fs::path, std::error_code> fresh =
      platform::create_unique_private_folder(temporary, "vezuzorari-");
  if (fresh) return user_dirs_for(*fresh);
  // Nothing can be made there; a name no one can guess at least reads nothing planted.
  std::random_device random;
  // Two 32-bit values padded to eight hex digits each: 0x1f and 0xabc give
  // "vezuzorari-0000001f00000abc". This branch only names the folder and creates nothing.
  const fs::path unguessable =
      temporary / fmt::format("vezuzorari-{:08x}{:08x}", std::uint32_t{random()}, std::uint32_t{random()});
  log::error(kFallbackLogTarget, "could not make a private folder in {}: {}", temporary.string(),
             fresh.error().message());
  return user_dirs_for(unguessable);
}

fs::path logs_dir(const UserDirs& dirs) {
  return dirs.data / "logs";
}
fs::path installed_manifest_path(const UserDirs& dirs) {
  return dirs.data / "installed.json";
}
fs::path release_cache_path(const UserDirs& dirs) {
  return dirs.cache / "releases.json";
}
fs::path feed_throttle_path(const UserDirs& dirs) {
  return dirs.cache / "feed-throttle.json";
}

std::optional<fs::path> screenshot_cache_path(const UserDirs& dirs, std::string_view product_id,
                                              std::string_view name) {
  // ".jpg" is appended as text, so dots in the name survive: "my-app" and "shot.1" give
  // screenshots/my-app/shot.1.jpg.
  if (!is_picture_folder_name(product_id) || !is_safe_picture_name(name)) return std::nullopt;
  return dirs.cache / "screenshots" / product_id / (std::string(name) + ".jpg");
}

bool is_safe_product_id(std::string_view id) {
  return !id.empty() && id.size() <= kMaxNameLength && std::ranges::all_of(id, [](char c) {
    return is_lower_or_digit(c) || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  });
}

bool is_safe_picture_name(std::string_view name) {
  const auto allowed = [](char c) {
    return is_lower_or_digit(c) || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.';
  };
  // The leading-dot test shuts out "." and "..", and the allowed set has no slash, backslash or
  // colon, so the name stays a single path component.
  return !name.empty() && name.size() <= kMaxNameLength && !name.starts_with('.') &&
         std::ranges::all_of(name, allowed) && is_windows_safe_file_name(name);
}

std::expected<std::pair<fs::path, fs::path>, std::string> apps_root_dir(const FolderSources& sources) {
  // The portable marker is not consulted here: a portable launcher gets the same applications
  // folders as an installed one.
  const std::optional<fs::path> folder = sources.local_app_data();
  if (!folder) return std::unexpected("No per-user application data folder");
  return std::pair{*folder / "vakro/apps", *folder / "applications"};
}

}  // namespace vakro::store
