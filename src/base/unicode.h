#pragma once
// Unicode services on ICU: UTF-8 validation and decoding, White_Space
// trimming, full case mappings, character properties and byte-bounded cuts.
// Pure functions, callable from any thread. Texts are UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace vakro::unicode {

bool is_valid_utf8(std::string_view text);

// Decodes the code point that starts at `pos` and moves `pos` past it. An
// ill-formed sequence yields U+FFFD and moves past the bytes it spans
// (at least one), so a loop over any bytes ends.
char32_t next_code_point(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t code_point);
// UTF-8 text as code points, U+FFFD for each ill-formed sequence, and back.
[[nodiscard]] std::u32string decode_utf8(std::string_view text);
[[nodiscard]] std::string encode_utf8(std::u32string_view text);

// True when byte `index` begins a character (or is the end of the text).
bool is_char_boundary(std::string_view text, std::size_t index);

// Removes characters with the White_Space property from both ends.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_start_white_space(std::string_view text);
std::string_view trim_end_white_space(std::string_view text);

// Full default (root-locale) mappings: "ß" upper-cases to "SS", a final
// sigma lower-cases to "ς".
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

bool is_white_space(char32_t c);
bool is_grapheme_extend(char32_t c);
bool is_default_ignorable(char32_t c);
bool is_format(char32_t c);      // general category Cf
bool is_unassigned(char32_t c);  // general category Cn

// A text of at most `max_bytes` bytes is returned whole; a longer one is cut
// to its longest prefix of at most `max_bytes` bytes that ends on a character
// boundary and "…" (U+2026) is appended.
std::string truncate_with_ellipsis(std::string_view text, std::size_t max_bytes);

}  // namespace vakro::unicode
