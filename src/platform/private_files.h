#pragma once
// The user's state is private to the user, as a Windows profile is: the
// launcher creates its folders owner-only (0700) and its files owner-only
// (0600), whatever the umask. Existing folders keep their modes; a file
// becomes private the next time it is replaced. Callable from any thread.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/types.h>

namespace vakro::platform {

inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;

// Creates `folder` and its missing ancestors owner-only. An existing folder
// is fine; a component that is not a folder fails with ENOTDIR or EEXIST,
// and one refused by check_folder_and_above (platform/real_directory.h)
// with that refusal, before anything is made.
[[nodiscard]] std::error_code create_private_folders(const std::filesystem::path& folder);

// Whether what stands at `path` (a link itself, not its target) belongs to
// the user the launcher runs as or to the system (root), whom no other user
// can change.
[[nodiscard]] std::expected<bool, std::error_code> owned_by_user_or_system(const std::filesystem::path& path);

// For tests that cannot give a folder to another user (they do not run as
// root): while one lives, owned_by_user_or_system expects `owner` in place
// of the user the process runs as, so this user's folders read as another's.
class ExpectedOwnerForTests {
 public:
  explicit ExpectedOwnerForTests(uid_t owner);
  ~ExpectedOwnerForTests();
  ExpectedOwnerForTests(const ExpectedOwnerForTests&) = delete;
  ExpectedOwnerForTests& operator=(const ExpectedOwnerForTests&) = delete;
};

// Makes `folder` (whose parent exists) this user's private folder in a place
// that others can write to, such as the temporary folder: it is created
// owner-only, or an existing one is taken only when it is a real folder (not
// a link) owned by this user, and then made owner-only. Otherwise the reason
// it was refused, in words.
[[nodiscard]] std::expected<void, std::string> claim_private_folder(const std::filesystem::path& folder);

// A new owner-only folder in `parent` named `prefix` followed by six random
// characters.
[[nodiscard]] std::expected<std::filesystem::path, std::error_code> create_unique_private_folder(
    const std::filesystem::path& parent, std::string_view prefix);

}  // namespace vakro::platform
