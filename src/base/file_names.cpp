/*
 * Judges a name in passes that go from cheap to specific: empty or malformed text, the last
 * character, each code point, and last the device names. The first pass that objects decides. The
 * device check works on a lower-cased copy of the stem, so the name itself is never changed.
 */
#include "base/file_names.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/unicode.h"

namespace vakro {
namespace {

bool is_forbidden_character(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return true;
  return std::u32string_view(U"<>:\"/\\|?*").contains(c);
}

bool is_port_digit(std::string_view text) {
  return (text.size() == 1 && text[0] >= '0' && text[0] <= '9') || text == "\u00B9" || text == "\u00B2" ||
         text == "\u00B3";
}

// Windows matches a device name on the part before the first "." with
// trailing spaces dropped, so "nul.tar.gz" and "con .txt" name devices too.
bool is_device_name(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  // Three bytes for "con", four for "com1", five for "com" with a superscript digit, which takes
  // two bytes in UTF-8.
  if (stem.size() < 3 || stem.size() > 5) return false;
  std::string lower(stem);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
  if (std::ranges::find(kDevices, lower) != kDevices.end()) return true;
  const std::string_view prefix = std::string_view(lower).substr(0, 3);
  return (prefix == "com" || prefix == "lpt") && is_port_digit(std::string_view(lower).substr(3));
}

}  // namespace

bool is_windows_safe_file_name(std::string_view name) {
  // Validity is settled before the loop below decodes code points from the same bytes.
  if (name.empty() || !unicode::is_valid_utf8(name)) return false;
  if (name.ends_with('.') || name.ends_with(' ')) return false;
  for (std::size_t pos = 0; pos < name.size();) {
    if (is_forbidden_character(unicode::next_code_point(name, pos))) return false;
  }
  return !is_device_name(name);
}

}  // namespace vakro
