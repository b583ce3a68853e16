#include "base/unicode.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <limits>

namespace vakro::unicode {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

struct Decoded {
  char32_t code_point;
  std::size_t length;  // bytes consumed, at least one
  bool well_formed;
};

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

bool is_surrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// Decodes by the table of well-formed byte sequences. The ranges allowed for
// the second byte exclude overlongs, surrogates and values above U+10FFFF up
// front, so an ill-formed sequence is detected at its first bad byte and only
// its maximal well-formed prefix is consumed (one U+FFFD per such prefix, the
// same count ICU and browsers produce). Never reads at or past text.size().
Decoded decode(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t length = 0;
  unsigned char second_min = 0x80;
  unsigned char second_max = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) second_min = 0xA0;  // overlong below U+0800
    if (lead == 0xED) second_max = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) second_min = 0x90;  // overlong below U+10000
    if (lead == 0xF4) second_max = 0x8F;  // above U+10FFFF
  } else {
    return {kReplacement, 1, false};  // stray continuation, C0, C1, F5..FF
  }

  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= text.size()) return {kReplacement, i, false};
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    const unsigned char min = i == 1 ? second_min : 0x80;
    const unsigned char max = i == 1 ? second_max : 0xBF;
    if (byte < min || byte > max) return {kReplacement, i, false};
    value = (value << 6) | (byte & 0x3F);
  }
  return {value, length, true};
}

// ICU takes int32_t lengths and a non-null source pointer.
bool fits_icu(std::string_view text) {
  return text.size() <= static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
}

const UCaseMap* root_case_map() {
  // Opened once; ICU documents the mapping calls on a const UCaseMap as
  // safe to share between threads. The map lives until process exit.
  static const UCaseMap* const map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* opened = ucasemap_open("", 0, &status);  // "" is the root locale
    if (U_FAILURE(status)) {
      ucasemap_close(opened);
      return static_cast<UCaseMap*>(nullptr);
    }
    return opened;
  }();
  return map;
}

// Ill-formed sequences become U+FFFD so ICU always sees, and returns, valid UTF-8.
std::string replace_ill_formed(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) append_utf8(clean, next_code_point(text, pos));
  return clean;
}

using Utf8CaseFunction = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_case(std::string_view text, Utf8CaseFunction function) {
  if (text.empty()) return {};
  std::string clean;
  if (!is_valid_utf8(text)) {
    clean = replace_ill_formed(text);
    text = clean;
  }
  const UCaseMap* map = root_case_map();
  // Without ICU (out of memory) or beyond its int32_t lengths the text is
  // returned unmapped rather than failing.
  if (map == nullptr || !fits_icu(text)) return std::string(text);

  const auto source_length = static_cast<int32_t>(text.size());
  std::string result(text.size(), '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = function(map, result.data(), static_cast<int32_t>(result.size()), text.data(),
                                    source_length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0 && length > 0) {
      result.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status) || length < 0) break;
    result.resize(static_cast<std::size_t>(length));
    return result;
  }
  return std::string(text);
}

template <typename Property>
bool has(char32_t c, Property property) {
  // Values past U+10FFFF are not code points; ICU would report some of them
  // as unassigned, which callers must not mistake for a real character.
  return c <= kMaxCodePoint && property(static_cast<UChar32>(c));
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded decoded = decode(text, pos);
    if (!decoded.well_formed) return false;
    pos += decoded.length;
  }
  return true;
}

// A `pos` at or past the end yields U+FFFD and is clamped to text.size().
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) {
    pos = text.size();
    return kReplacement;
  }
  const Decoded decoded = decode(text, pos);
  pos += decoded.length;
  return decoded.code_point;
}

// A surrogate or a value above U+10FFFF is written as U+FFFD so the output stays valid.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) out.push_back(next_code_point(text, at));
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) append_utf8(out, c);
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  char32_t c = code_point;
  if (c > kMaxCodePoint || is_surrogate(c)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// In ill-formed text the "characters" are the units next_code_point steps
// over, so a stray continuation byte begins one and a truncated sequence is
// never split.
bool is_char_boundary(std::string_view text, std::size_t index) {
  if (index >= text.size()) return index == text.size();
  if (!is_continuation(static_cast<unsigned char>(text[index]))) return true;
  // Every non-continuation byte begins a unit, and no unit is longer than
  // four bytes, so the lead that could own this byte is at most three back.
  for (std::size_t start = index; start > 0 && index - start < 3;) {
    --start;
    if (!is_continuation(static_cast<unsigned char>(text[start]))) {
      return start + decode(text, start).length <= index;
    }
  }
  return true;
}

// Ill-formed bytes are never White_Space, so trimming stops at them.
std::string_view trim_start_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Decoded decoded = decode(text, pos);
    if (!decoded.well_formed || !is_white_space(decoded.code_point)) break;
    pos += decoded.length;
  }
  return text.substr(pos);
}

std::string_view trim_end_white_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // The last character starts at the nearest non-continuation byte at most
    // three bytes back; it counts only if it decodes to exactly the tail.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    const Decoded decoded = decode(text.substr(0, end), start);
    if (!decoded.well_formed || start + decoded.length != end || !is_white_space(decoded.code_point)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  return trim_end_white_space(trim_start_white_space(text));
}

// Ill-formed sequences come out as U+FFFD; the result is always valid UTF-8.
std::string to_lower(std::string_view text) {
  return map_case(text, ucasemap_utf8ToLower);
}
std::string to_upper(std::string_view text) {
  return map_case(text, ucasemap_utf8ToUpper);
}

bool is_white_space(char32_t c) {
  return has(c, [](UChar32 u) { return u_hasBinaryProperty(u, UCHAR_WHITE_SPACE) != 0; });
}

bool is_grapheme_extend(char32_t c) {
  return has(c, [](UChar32 u) { return u_hasBinaryProperty(u, UCHAR_GRAPHEME_EXTEND) != 0; });
}

bool is_default_ignorable(char32_t c) {
  return has(c, [](UChar32 u) { return u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0; });
}

bool is_format(char32_t c) {
  return has(c, [](UChar32 u) { return u_charType(u) == U_FORMAT_CHAR; });
}

bool is_unassigned(char32_t c) {
  return has(c, [](UChar32 u) { return u_charType(u) == U_UNASSIGNED; });
}

// Ill-formed bytes are copied as they are; the cut never splits a unit of
// next_code_point, so the kept prefix decodes as the start of the text did.
std::string truncate_with_ellipsis(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t cut = max_bytes;
  while (cut > 0 && !is_char_boundary(text, cut)) --cut;
  std::string result;
  result.reserve(cut + 3);
  result.append(text.substr(0, cut)).append("\u2026");
  return result;
}

}  // namespace vakro::unicode
