#pragma once
// Standard base64 (RFC 4648 alphabet with "+" and "/"), read strictly: "="
// padding exactly as the encoder writes it, no white space or line breaks,
// and no set bits in the unused part of the last group, so every byte string
// has exactly one accepted text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vakro {

[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);

// None for any text the encoder would not have written.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace vakro
