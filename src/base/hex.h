#pragma once
// Hexadecimal digits: lower case when written, either case when read.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vakro {

// Appends two lower-case hexadecimal digits per byte to `out`.
void append_hex_lower(std::string& out, std::span<const std::uint8_t> bytes);

// Two lower-case hexadecimal digits per byte; empty for no bytes.
[[nodiscard]] std::string hex_lower(std::span<const std::uint8_t> bytes);

// The value of one hexadecimal digit of either case; none for any other character.
[[nodiscard]] std::optional<unsigned> hex_digit_value(char c);

}  // namespace vakro
