#pragma once
// The last check of a downloaded file before it is used: its exact size and
// SHA-256 against the channel entry that authorised it. Any thread.
//
// A path names a file only until someone replaces it. So that what runs is
// what was checked, the installer opens the file once with
// `open_verified_file` and uses the descriptor it hands back; the path form
// is for callers that only need the verdict.
#include <expected>
#include <filesystem>

#include "feed/feed_error.h"
#include "feed/verified_index.h"
#include "net/download.h"
#include "platform/file_handle.h"

namespace vakro::net {

// Checks the file open as `fd`, read from its start whatever the
// descriptor's offset (which stays as it was); the descriptor stays open.
// Reads only the entry's `size` and `artifact_sha256` (lower case).
//   DownloadUnreadable: not an ordinary file, or its metadata or a read fails;
//   UnexpectedSize: the metadata's length, or the number of bytes read
//     (the file grew or shrank meanwhile), differs from `size`; nothing is
//     hashed when the metadata differs;
//   IntegrityFailure: the digest differs.
[[nodiscard]] std::expected<void, feed::FeedError> verify_file_digest(const feed::ChannelEntry& entry,
                                                                      int fd);

// Opens the file read-only (a failure is DownloadUnreadable), checks it as
// above and hands back the descriptor that was checked. Neither writes nor
// removes the file.
[[nodiscard]] std::expected<platform::FileHandle, feed::FeedError> open_verified_file(
    const feed::ChannelEntry& entry, const std::filesystem::path& path);

// The same verdict on the digest and size that the download computed over
// the bytes it wrote (net/download.h), without reading the file again:
// UnexpectedSize, then IntegrityFailure.
[[nodiscard]] std::expected<void, feed::FeedError> verify_download_digest(const feed::ChannelEntry& entry,
                                                                          const DownloadDigest& written);

// The verdict alone; the file is closed again on every road out.
[[nodiscard]] std::expected<void, feed::FeedError> verify_file_digest(const feed::ChannelEntry& entry,
                                                                      const std::filesystem::path& path);

}  // namespace vakro::net
