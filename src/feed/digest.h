#pragma once
// Digests shared by the signed formats: SHA-256 as lower-case hexadecimal.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vakro::feed {

// Two lower-case hexadecimal digits per byte; empty for no bytes.
std::string hex_lower(std::span<const std::uint8_t> bytes);

// SHA-256 as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view bytes);

}  // namespace vakro::feed
