/*
 * Turns text into the canonical form that search compares, and re-reads text as if it had been
 * typed on the other keyboard layout. normalize_search_text decodes one code point at a time and
 * takes it through dropping, folding, the alphanumeric test and lower-casing, in that order. The
 * two layout functions read one shared key table in opposite directions. They do not normalise, so
 * their results must go through normalize_search_text before they are compared with indexed text.
 */
#include "text/search/normalize.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>

#include "base/unicode.h"

namespace vakro::text::search {
namespace {

struct KeyRow {
  char key;
  // UTF-8 text, not a single code point, because the b key gives two letters, lam and alef.
  std::string_view arabic;
};

// Keyboard order; arabic_keys_to_latin takes the first row that fits.
constexpr std::array<KeyRow, 34> kLayout{{
    {'`', "ذ"},  {'q', "ض"}, {'w', "ص"},  {'e', "ث"}, {'r', "ق"}, {'t', "ف"}, {'y', "غ"},
    {'u', "ع"},  {'i', "ه"}, {'o', "خ"},  {'p', "ح"}, {'[', "ج"}, {']', "د"}, {'a', "ش"},
    {'s', "س"},  {'d', "ي"}, {'f', "ب"},  {'g', "ل"}, {'h', "ا"}, {'j', "ت"}, {'k', "ن"},
    {'l', "م"},  {';', "ك"}, {'\'', "ط"}, {'z', "ئ"}, {'x', "ء"}, {'c', "ؤ"}, {'v', "ر"},
    {'b', "لا"}, {'n', "ى"}, {'m', "ة"},  {',', "و"}, {'.', "ز"}, {'/', "ظ"},
}};

// Unlike punctuation, these vanish without ending a word, so a vowelled or stretched spelling
// equals the bare one.
bool dropped(char32_t c) {
  return (c >= 0x0610 && c <= 0x061A) || c == 0x061C || c == 0x0640 || (c >= 0x064B && c <= 0x065F) ||
         c == 0x0670 || (c >= 0x06D6 && c <= 0x06DC) || (c >= 0x06DF && c <= 0x06E4) ||
         (c >= 0x06E7 && c <= 0x06E8) || (c >= 0x06EA && c <= 0x06ED) || (c >= 0x08D3 && c <= 0x08FF) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0xFEFF;
}

// Runs before the alphanumeric test and lower-casing, so folded digits reach both as ASCII: 0x0663
// becomes '0' + 3, which is '3'.
char32_t fold(char32_t c) {
  switch (c) {
    case 0x0622:
    case 0x0623:
    case 0x0625:
    case 0x0671:
      return 0x0627;
    case 0x0629:
      return 0x0647;
    case 0x0649:
      return 0x064A;
    default:
      break;
  }
  if (c >= 0x0660 && c <= 0x0669) return U'0' + (c - 0x0660);
  if (c >= 0x06F0 && c <= 0x06F9) return U'0' + (c - 0x06F0);
  return c;
}

bool alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  // The property also covers the combining vowel signs of many scripts; a test for letter
  // categories alone would split words at them.
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(static_cast<UChar32>(c));
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

// The character's full lower-case mapping, taken alone (no context).
void append_lower(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return;
  }
  // Two UTF-16 units hold any code point: one below 0x10000, a surrogate pair above.
  UChar source[2] = {0, 0};
  int32_t length = 0;
  UBool error = false;
  U16_APPEND(source, length, 2, static_cast<UChar32>(c), error);
  UChar lowered[8] = {};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t lowered_length = u_strToLower(lowered, 8, source, length, "", &status);
  if (error || U_FAILURE(status)) {
    unicode::append_utf8(out, c);
    return;
  }
  for (int32_t i = 0; i < lowered_length;) {
    UChar32 mapped = 0;
    U16_NEXT(lowered, i, lowered_length, mapped);
    unicode::append_utf8(out, static_cast<char32_t>(mapped));
  }
}

}  // namespace

std::string normalize_search_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Separators are only remembered, then written before the next kept character. The result
  // therefore has no leading, trailing or doubled space: " Crop -- Tool!" gives "crop tool".
  bool separator_pending = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t raw = unicode::next_code_point(text, pos);
    if (dropped(raw)) continue;
    const char32_t c = fold(raw);
    if (!alphanumeric(c)) {
      separator_pending = true;
      continue;
    }
    if (separator_pending && !out.empty()) out += ' ';
    // Lower-casing would leave a sharp s as one letter. Spelled out, "Straße" and "STRASSE" both
    // give "strasse".
    if (c == 0x00DF || c == 0x1E9E) {
      out += "ss";
    } else {
      append_lower(out, c);
    }
    separator_pending = false;
  }
  return out;
}

std::string latin_keys_to_arabic(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::string lowered;
  for (std::size_t pos = 0; pos < text.size();) {
    // Lower-casing comes first so that "W" finds the row of "w". One character may lower to
    // several, hence the inner loop over the result.
    lowered.clear();
    append_lower(lowered, unicode::next_code_point(text, pos));
    for (std::size_t at = 0; at < lowered.size();) {
      const std::size_t start = at;
      const char32_t c = unicode::next_code_point(lowered, at);
      const KeyRow* row = nullptr;
      for (const auto& candidate : kLayout) {
        if (static_cast<char32_t>(static_cast<unsigned char>(candidate.key)) == c) row = &candidate;
      }
      if (row != nullptr) {
        out += row->arabic;
      } else {
        out.append(lowered, start, at - start);
      }
    }
  }
  return out;
}

std::string arabic_keys_to_latin(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = unicode::next_code_point(text, pos);
    // Lam with an alef form is a single key, so the pair is tried before single letters; otherwise
    // it would read as "gh". `after` looks ahead and `pos` moves only on a match, which leaves a
    // lam before any other letter to the table below.
    if (c == 0x0644 && pos < text.size()) {
      std::size_t after = pos;
      const char32_t next = unicode::next_code_point(text, after);
      if (next == 0x0627 || next == 0x0622 || next == 0x0623 || next == 0x0625) {
        out += 'b';
        pos = after;
        continue;
      }
    }
    const std::string_view character = text.substr(start, pos - start);
    const KeyRow* row = nullptr;
    for (const auto& candidate : kLayout) {
      if (candidate.arabic == character) {
        row = &candidate;
        break;
      }
    }
    if (row != nullptr) {
      out += row->key;
    } else {
      // Characters without a row are copied byte for byte, so Latin text keeps its case here.
      out.append(character);
    }
  }
  return out;
}

}  // namespace vakro::text::search
