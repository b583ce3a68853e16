#pragma once
// The user's state is private to the user, as a Windows profile is: the
// launcher creates its folders owner-only (0700) and its files owner-only
// (0600), whatever the umask. Existing folders keep their modes; a file
// becomes private the next time it is replaced. Callable from any thread.
#include <filesystem>
#include <system_error>

#include <sys/types.h>

namespace vakro::platform {

inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;

// Creates `folder` and its missing ancestors owner-only. An existing folder
// is fine; a component that is not a folder fails with ENOTDIR or EEXIST.
[[nodiscard]] std::error_code create_private_folders(const std::filesystem::path& folder);

}  // namespace vakro::platform
