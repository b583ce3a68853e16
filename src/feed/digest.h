#pragma once
// Digests shared by the signed formats: SHA-256 of bytes in memory as
// lower-case hexadecimal (files are hashed by the platform layer).
// OpenSSL's EVP interface.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/hex.h"

namespace vakro::feed {

inline constexpr std::size_t kSha256HexLength = 64;

using vakro::hex_lower;

// SHA-256 as 64 lower-case hexadecimal digits. Empty only when OpenSSL
// itself fails (out of memory), which no digest comparison accepts.
[[nodiscard]] std::string sha256_hex(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string sha256_hex(std::string_view bytes);

// Exactly 64 hexadecimal digits of either case.
[[nodiscard]] bool is_sha256_hex(std::string_view text);

}  // namespace vakro::feed
