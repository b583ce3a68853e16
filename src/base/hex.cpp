/*
 * Writes bytes as hexadecimal text and reads single digits back; hex_lower only reserves the space
 * and leaves the digits to append_hex_lower.
 */
#include "base/hex.h"

namespace vakro {

void append_hex_lower(std::string& out, std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const std::uint8_t byte : bytes) {
    // High half first, so 0xA5 becomes "a5".
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  append_hex_lower(text, bytes);
  return text;
}

// None is distinct from the value 0, so callers must test the optional itself and not its number.
std::optional<unsigned> hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace vakro
