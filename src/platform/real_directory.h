#pragma once
// Refusing folders that are links or another user's: the download cache,
// the logs and every folder that holds a state, lock, consent or cache file
// must be a real directory of this user, so nothing the launcher writes can
// be steered elsewhere by a link planted in its own folders, or read and
// changed by the owner of a folder made for it. The system's folders above
// the user's data, cache and temporary folders are not judged: a home
// reached through a link (/home -> /var/home) is ordinary. Callable from any
// thread.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vakro::platform {

// How a refusal names the folder: the download cache by its role (the texts
// its cache actions show), any other folder by the path refused.
enum class FolderNaming : std::uint8_t { DownloadCache, ByPath };

// Every existing component of `path`, from the path up to (not including)
// the first of the user's base folders (data, cache, state and configuration
// homes, the temporary folder, the running program's folder) must be a
// directory and no link, owned by the user the launcher runs as (or by the
// system, for folders above its own); missing components are passed over.
// A path under none of them is checked up to the root.
[[nodiscard]] std::expected<void, std::string> check_real_directory(const std::filesystem::path& path,
                                                                    FolderNaming naming);

// check_real_directory, creation of the folder and its ancestors (owner-only),
// and the check again (a link planted meanwhile is refused).
[[nodiscard]] std::expected<void, std::string> ensure_real_directory(const std::filesystem::path& path,
                                                                     FolderNaming naming);

// The target of the warning that names a refused folder.
inline constexpr std::string_view kFilesLogTarget = "platform::files";

// The one check of the folders every file the launcher writes lies in: each
// open of the platform layer that creates, writes, renames or locks a file,
// and each folder it makes, goes through it first. The folders judged are
// those between the file and the base folder it lies under (the data
// folder, say, so the launcher's own folder below it is judged), as
// check_real_directory judges them; a file under none of the base folders
// (a folder the launcher is given, such as a test's or a program's) has
// nothing judged. A refusal is logged once for its folder (target
// platform::files) and returned as an error whose message names the folder
// (is_refused_folder); it compares equal to ELOOP for a link or ENOTDIR,
// EACCES for another user's folder, or to what failed.
[[nodiscard]] std::error_code check_folders_above(const std::filesystem::path& file);
// The same for a folder about to be made or written in: it is judged too.
[[nodiscard]] std::error_code check_folder_and_above(const std::filesystem::path& folder);

// Whether `error` is a refusal of check_folders_above, and the folder it refused.
[[nodiscard]] bool is_refused_folder(const std::error_code& error);
[[nodiscard]] std::filesystem::path refused_folder(const std::error_code& error);

}  // namespace vakro::platform
