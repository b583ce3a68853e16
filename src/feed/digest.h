#pragma once
// Digests shared by the signed formats: SHA-256 as lower-case hexadecimal,
// of bytes in memory or streamed from a file. OpenSSL's EVP interface.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "base/hex.h"

namespace vakro::feed {

inline constexpr std::size_t kSha256HexLength = 64;
// Files are read in blocks of this size into one buffer, so any file is
// hashed in constant memory.
inline constexpr std::size_t kFileBlockBytes = 65'536;

using vakro::hex_lower;

// SHA-256 as 64 lower-case hexadecimal digits. Empty only when OpenSSL
// itself fails (out of memory), which no digest comparison accepts.
[[nodiscard]] std::string sha256_hex(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string sha256_hex(std::string_view bytes);

// Exactly 64 hexadecimal digits of either case.
[[nodiscard]] bool is_sha256_hex(std::string_view text);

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

// SHA-256 of a whole file as 64 lower-case hexadecimal digits.
[[nodiscard]] std::expected<std::string, std::error_code> file_sha256(const std::filesystem::path& path);

}  // namespace vakro::feed
