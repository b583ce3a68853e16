#pragma once
// SHA-256 of what an open file holds, read by descriptor in blocks, so any
// file is hashed in constant memory; and a copy that hashes what it writes.
// OpenSSL's EVP interface. Any thread.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_handle.h"

namespace vakro::platform {

// Files are read in blocks of this size into one buffer.
inline constexpr std::size_t kFileBlockBytes = 65'536;

struct StreamDigest {
  std::string sha256{};  // lower case
  std::uint64_t bytes = 0;
};

// Hashes what the open file `fd` holds from its start to its end, with
// positioned reads that leave the descriptor's offset alone. More than
// `max_bytes` fails with std::errc::file_too_large as soon as a read passes
// the bound; a broken pipe ends the reading like the end of the file.
[[nodiscard]] std::expected<StreamDigest, std::error_code> sha256_of_descriptor(int fd,
                                                                                std::uint64_t max_bytes);

// Copies what `from` holds, from its start to its end, to the end of `to`
// (open for reading and writing), and hashes the copy as it is written, so
// the copy is known to hold what was hashed after one read. A thread of its
// own copies with copy_file_range (a reflink where the file system has
// them; a copy inside the kernel otherwise, or a plain read and write
// across file systems) at most kCopyLeadBytes ahead of the hashing, and
// sends what it copied on its way to the disk without waiting for it. More
// than `max_bytes` fails with std::errc::file_too_large as soon as the copy
// passes the bound. The copy is not flushed: the caller flushes it before
// it names it, and may do other work first while the disk catches up.
inline constexpr std::uint64_t kCopyLeadBytes = 32 * 1'048'576;
[[nodiscard]] std::expected<StreamDigest, std::error_code> copy_and_hash(const FileHandle& from,
                                                                         const FileHandle& to,
                                                                         std::uint64_t max_bytes);

// SHA-256 of a whole file as 64 lower-case hexadecimal digits.
[[nodiscard]] std::expected<std::string, std::error_code> file_sha256(const std::filesystem::path& path);

// The length that the metadata of the open file `fd` gives; not_ordinary_file()
// (platform/bounded_read.h) for a folder, a device, a pipe or a socket.
[[nodiscard]] std::expected<std::uint64_t, std::error_code> regular_file_size(int fd);

}  // namespace vakro::platform
