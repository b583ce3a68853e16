/*
 * Makes owner-only folders and tells whose an entry is. create_private_folders checks the whole
 * path and then builds it from the root down, while claim_private_folder deals with one folder and
 * judges what it finds there through an open descriptor. The expected owner is an atomic shared by
 * the whole process; owned_by_user_or_system goes by it, but claim_private_folder compares with
 * the effective user directly.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/real_directory.h"

namespace vakro::platform {

namespace fs = std::filesystem;

namespace {

// -1: the user the process runs as.
std::atomic<long long> expected_owner{-1};

uid_t user_expected() {
  // The wider signed type holds each uid as a number of 0 or more, so none is mistaken for the -1
  // mark.
  const long long owner = expected_owner.load();
  return owner < 0 ? ::geteuid() : static_cast<uid_t>(owner);
}

}  // namespace

ExpectedOwnerForTests::ExpectedOwnerForTests(uid_t owner) {
  expected_owner.store(owner);
}

ExpectedOwnerForTests::~ExpectedOwnerForTests() {
  // Goes back to -1, not to an earlier owner, so these objects do not nest.
  expected_owner.store(-1);
}

std::error_code create_private_folders(const fs::path& folder) {
  if (const std::error_code refused = check_folder_and_above(folder)) return refused;
  fs::path at;
  // "/a/b/" comes apart as "/", "a", "b" and an empty part; the first and last are skipped, and
  // mkdir gets "/a", then "/a/b".
  for (const fs::path& part : folder.lexically_normal()) {
    at /= part;
    if (part.empty() || part == at.root_path() || part == "." || part == "..") continue;
    if (::mkdir(at.c_str(), kPrivateFolderMode) == 0) continue;
    const int failure = errno;
    // What exists may be a file: the next mkdir then fails with ENOTDIR, or, for the last part,
    // the check after the loop catches it.
    if (failure == EEXIST) continue;
    // An ancestor the user may not create can still exist.
    std::error_code ignored;
    if ((failure == EACCES || failure == EPERM || failure == EROFS) && fs::is_directory(at, ignored))
      continue;
    return {failure, std::generic_category()};
  }
  std::error_code error;
  if (!fs::is_directory(folder, error) && !error) error = std::make_error_code(std::errc::not_a_directory);
  return error;
}

std::expected<bool, std::error_code> owned_by_user_or_system(const fs::path& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0)
    return std::unexpected(std::error_code(errno, std::generic_category()));
  return entry.st_uid == user_expected() || entry.st_uid == 0;
}

std::expected<void, std::string> claim_private_folder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), kPrivateFolderMode) == 0) return {};
  if (errno != EEXIST) return std::unexpected(std::string(std::strerror(errno)));
  // Judged and changed through one descriptor, so the entry cannot be swapped in between.
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) {
    // Kept before lstat can overwrite errno. The lstat only finds better words for the refusal; it
    // cannot turn it into a success.
    const int failure = errno;
    struct stat entry {};
    if (::lstat(folder.c_str(), &entry) == 0) {
      if (S_ISLNK(entry.st_mode)) return std::unexpected(std::string("it is a link"));
      if (!S_ISDIR(entry.st_mode)) return std::unexpected(std::string("it is not a folder"));
    }
    return std::unexpected(std::string(std::strerror(failure)));
  }
  struct stat entry {};
  std::expected<void, std::string> result;
  // The owner is compared before the mode is touched, so another user's folder is refused
  // unchanged. The 07777 mask takes in the sticky and set-id bits: 01700 is also brought to 0700.
  if (::fstat(descriptor, &entry) != 0) {
    result = std::unexpected(std::string(std::strerror(errno)));
  } else if (entry.st_uid != ::geteuid()) {
    result = std::unexpected(std::string("it belongs to another user"));
  } else if ((entry.st_mode & 07777) != kPrivateFolderMode && ::fchmod(descriptor, kPrivateFolderMode) != 0) {
    result = std::unexpected(std::string(std::strerror(errno)));
  }
  ::close(descriptor);
  return result;
}

std::expected<fs::path, std::error_code> create_unique_private_folder(const fs::path& parent,
                                                                      std::string_view prefix) {
  // mkdtemp creates the folder 0700.
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp writes the chosen characters over the X's in place, so `pattern` afterwards holds the
  // real path.
  if (::mkdtemp(pattern.data()) == nullptr)
    return std::unexpected(std::error_code(errno, std::generic_category()));
  return fs::path(pattern);
}

}  // namespace vakro::platform
