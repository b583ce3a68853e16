/*
 * Checks header text and reads decimal header values into 64-bit integers; both number readers
 * handle only a leading plus and leave digits, range and leftovers to one shared template.
 */
#include "net/header_values.h"

#include <algorithm>
#include <charconv>

namespace vakro::net {
namespace {

template <typename Number>
std::optional<Number> parse_digits(std::string_view digits) {
  Number value{};
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  // from_chars stops at the first non-digit, so "12a" parses as 12 with `stop` short of `end`.
  if (digits.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

bool is_header_text(std::string_view value) {
  return std::ranges::all_of(value, [](char c) { return (c >= ' ' && c <= '~') || c == '\t'; });
}

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  return parse_digits<std::uint64_t>(text);
}

std::optional<std::int64_t> parse_signed_decimal(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // Without this, "+-5" would be read as -5.
    if (text.starts_with('-')) return std::nullopt;
  }
  return parse_digits<std::int64_t>(text);
}

}  // namespace vakro::net
