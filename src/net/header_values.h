#pragma once
// Reading header values as the network code needs them. Pure functions.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vakro::net {

// True for a value made of visible ASCII characters, spaces and tabs.
[[nodiscard]] bool is_header_text(std::string_view value);

// Decimal digits with one optional leading "+"; none for anything else,
// an empty text and values past the type's range included.
[[nodiscard]] std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);
// The same with "+" or "-" allowed in front (a lone sign is refused).
[[nodiscard]] std::optional<std::int64_t> parse_signed_decimal(std::string_view text);

}  // namespace vakro::net
