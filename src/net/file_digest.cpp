/*
 * Compares a file, or the size and digest a download reported, with a channel entry, checking size
 * before SHA-256. The path form goes through open_verified_file, which opens the file and runs the
 * descriptor form on that handle, so both paths give the same verdict. A wrong length thus shows
 * as UnexpectedSize, not IntegrityFailure.
 */
#include "net/file_digest.h"

#include "platform/descriptor_digest.h"

namespace vakro::net {

using feed::ChannelEntry;
using feed::FeedError;

std::expected<void, FeedError> verify_file_digest(const ChannelEntry& entry, int fd) {
  // A folder or a device cannot be opened as a download on every system;
  // refuse it here as unreadable too.
  const auto size = platform::regular_file_size(fd);
  if (!size) return std::unexpected(FeedError::DownloadUnreadable);
  if (*size != entry.size) return std::unexpected(FeedError::UnexpectedSize);
  // The metadata matched a moment ago, but the file can still change while it is read, so the size
  // is judged again from the read's own outcome.
  const auto digest = platform::sha256_of_descriptor(fd, entry.size);
  if (!digest) {
    return std::unexpected(digest.error() == std::errc::file_too_large ? FeedError::UnexpectedSize
                                                                       : FeedError::DownloadUnreadable);
  }
  // With an entry size of 1000 and a read that ends after 900 bytes, this returns UnexpectedSize
  // before the digests are compared.
  if (digest->bytes != entry.size) return std::unexpected(FeedError::UnexpectedSize);
  if (digest->sha256 != entry.artifact_sha256) return std::unexpected(FeedError::IntegrityFailure);
  return {};
}

std::expected<void, FeedError> verify_download_digest(const ChannelEntry& entry,
                                                      const DownloadDigest& written) {
  if (written.size != entry.size) return std::unexpected(FeedError::UnexpectedSize);
  // A plain string comparison: the same digest in upper case would fail.
  if (written.sha256 != entry.artifact_sha256) return std::unexpected(FeedError::IntegrityFailure);
  return {};
}

std::expected<platform::FileHandle, FeedError> open_verified_file(const ChannelEntry& entry,
                                                                  const std::filesystem::path& path) {
  auto file = platform::open_read_only(path);
  if (!file) return std::unexpected(FeedError::DownloadUnreadable);
  if (auto verified = verify_file_digest(entry, file->get()); !verified)
    return std::unexpected(verified.error());
  // Ownership of the checked descriptor moves to the caller.
  return std::move(*file);
}

std::expected<void, FeedError> verify_file_digest(const ChannelEntry& entry,
                                                  const std::filesystem::path& path) {
  auto file = open_verified_file(entry, path);
  if (!file) return std::unexpected(file.error());
  return {};
}

}  // namespace vakro::net
