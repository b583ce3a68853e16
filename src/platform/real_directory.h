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
#include <optional>
#include <string>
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
[[nodiscard]] std::expected<void, std::string> check_real_directory(
    const std::filesystem::path& path, FolderNaming naming = FolderNaming::DownloadCache);

// check_real_directory, creation of the folder and its ancestors (owner-only),
// and the check again (a link planted meanwhile is refused).
[[nodiscard]] std::expected<void, std::string> ensure_real_directory(
    const std::filesystem::path& path, FolderNaming naming = FolderNaming::DownloadCache);

// The first folder refused above a file, with why.
struct RefusedFolder {
  std::filesystem::path folder;
  std::string text;       // as check_real_directory words it, by path
  std::error_code error;  // ELOOP for a link, ENOTDIR, EACCES for another user's, or what failed
};

// The folders above `file` that are the launcher's own: those between the
// file and the base folder it lies under, judged as check_real_directory
// judges them. A file under none of the base folders (a folder the launcher
// is given, such as a test's or a program's) has nothing judged here.
[[nodiscard]] std::optional<RefusedFolder> refused_folder_above(const std::filesystem::path& file);

}  // namespace vakro::platform
