#pragma once
// Where the launcher keeps what it writes for the user: the data and cache
// folders and the fixed names under them. Resolving reads the disk (the
// portable marker) and the environment; the path builders never touch the
// disk. Callable from any thread.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/folders.h"

namespace vakro::store {

struct UserDirs {
  std::filesystem::path data;   // installed-apps store, logs, consent store, operation lock
  std::filesystem::path cache;  // release cache, feed back-off, downloads, screenshots

  bool operator==(const UserDirs&) const = default;
};

// Where the folders come from: the running program, the per-user local
// application-data folder (the XDG data folder here) and the temporary
// folder. Tests replace them.
struct FolderSources {
  std::function<std::optional<std::filesystem::path>()> executable_path = platform::executable_path;
  std::function<std::optional<std::filesystem::path>()> local_app_data = platform::data_home;
  std::function<std::filesystem::path()> temporary_folder = platform::temporary_folder;
};

// "VeZuzorariData" beside the executable when a file (or a link to one)
// named "portable.txt" stands there; a folder of that name does not count.
[[nodiscard]] std::optional<std::filesystem::path> portable_data_root(const FolderSources& sources = {});

// The portable layout when marked, else one folder "VeZuzorari" in local
// application data serving as both data and cache.
[[nodiscard]] std::expected<UserDirs, std::string> resolve_user_dirs(const FolderSources& sources = {});

// base/"data" and base/"cache".
[[nodiscard]] UserDirs user_dirs_for(const std::filesystem::path& base);

// The layout used when resolve_user_dirs fails: "vezuzorari" in the
// temporary folder. Others may write there, so the folder is created
// owner-only and an existing one is used only when it is a real folder of
// this user (platform::claim_private_folder); otherwise the refusal is logged
// and a new folder "vezuzorari-" with a random ending is made instead.
[[nodiscard]] UserDirs temporary_user_dirs(const FolderSources& sources = {});

[[nodiscard]] std::filesystem::path logs_dir(const UserDirs& dirs);
[[nodiscard]] std::filesystem::path installed_manifest_path(const UserDirs& dirs);
[[nodiscard]] std::filesystem::path release_cache_path(const UserDirs& dirs);
[[nodiscard]] std::filesystem::path feed_throttle_path(const UserDirs& dirs);

// cache/"screenshots"/id/(name + ".jpg"); none unless the id is a product id
// in lower case without "_" and no Windows device name such as "con", and
// the name a plain file name (see is_safe_picture_name), so nothing from a
// catalogue can lead the path out of its folder.
[[nodiscard]] std::optional<std::filesystem::path> screenshot_cache_path(const UserDirs& dirs,
                                                                         std::string_view product_id,
                                                                         std::string_view name);

// A product id that may go into a path or a registry key: 1 to 128 bytes,
// each an ASCII letter, a digit, "-" or "_".
[[nodiscard]] bool is_safe_product_id(std::string_view id);
// 1 to 128 characters of ASCII letters, digits, "-", "_" and ".", not
// beginning with ".", and a name Windows holds as an ordinary file
// (is_windows_safe_file_name): no device name, no trailing ".".
[[nodiscard]] bool is_safe_picture_name(std::string_view name);

// The per-user applications folders: local application data/"vakro/apps"
// and local application data/"applications".
[[nodiscard]] std::expected<std::pair<std::filesystem::path, std::filesystem::path>, std::string>
apps_root_dir(const FolderSources& sources = {});

}  // namespace vakro::store
