/*
 * Checks a downloaded file against the size and SHA-256 of its channel entry. The descriptor
 * overload does the work; open_verified_file opens a path, runs that check and hands back the open
 * handle, and the path overload only keeps the verdict.
 */
#include "feed/file_digest.h"

#include <sys/stat.h>

#include "feed/digest.h"

namespace vakro::feed {

std::expected<void, FeedError> verify_file_digest(const ChannelEntry& entry, int fd) {
  struct stat metadata {};
  // A folder or a device cannot be opened as a download on every system;
  // refuse it here as unreadable too.
  if (::fstat(fd, &metadata) != 0 || !S_ISREG(metadata.st_mode)) {
    return std::unexpected(FeedError::DownloadUnreadable);
  }
  // Comparing the size first refuses a wrong file without reading it.
  if (static_cast<std::uint64_t>(metadata.st_size) != entry.size)
    return std::unexpected(FeedError::UnexpectedSize);
  // The file can change after fstat, so the expected size is passed along and the count of bytes
  // hashed is compared again below.
  const auto digest = sha256_of_descriptor(fd, entry.size);
  if (!digest) {
    return std::unexpected(digest.error() == std::errc::file_too_large ? FeedError::UnexpectedSize
                                                                       : FeedError::DownloadUnreadable);
  }
  if (digest->bytes != entry.size) return std::unexpected(FeedError::UnexpectedSize);
  if (digest->sha256 != entry.artifact_sha256) return std::unexpected(FeedError::IntegrityFailure);
  return {};
}

std::expected<FileHandle, FeedError> open_verified_file(const ChannelEntry& entry,
                                                        const std::filesystem::path& path) {
  auto file = open_read_only(path);
  if (!file) return std::unexpected(FeedError::DownloadUnreadable);
  if (auto verified = verify_file_digest(entry, file->get()); !verified)
    return std::unexpected(verified.error());
  // The caller gets the very handle that was checked; opening the path again could reach a
  // different file.
  return std::move(*file);
}

std::expected<void, FeedError> verify_file_digest(const ChannelEntry& entry,
                                                  const std::filesystem::path& path) {
  auto file = open_verified_file(entry, path);
  if (!file) return std::unexpected(file.error());
  return {};
}

}  // namespace vakro::feed
