/*
 * Builds the shown name of a product, so that "vabar" and " Bar " both become "Vakro Bar".
 */
#include "feed/brand_name.h"

#include <cstddef>

#include "base/unicode.h"

namespace vakro::feed {

std::string brand_display_name(std::string_view name) {
  constexpr std::string_view kPrefix = "Vakro ";
  std::string_view rest = unicode::trim_white_space(name);
  if (rest.starts_with(kPrefix)) return std::string(rest);
  if (rest.starts_with("Va") || rest.starts_with("va")) rest.remove_prefix(2);
  std::string out(kPrefix);
  std::size_t first_end = 0;
  // Moves first_end past one whole code point, so a multi-byte first letter is not cut apart.
  if (!rest.empty()) unicode::next_code_point(rest, first_end);
  out += unicode::to_upper(rest.substr(0, first_end));
  out += rest.substr(first_end);
  return out;
}

}  // namespace vakro::feed
