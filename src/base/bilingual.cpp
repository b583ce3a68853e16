/*
 * Builds the two-language text in a string reserved at its full length, the 3 being the separator.
 */
#include "base/bilingual.h"

namespace vakro {

std::string bilingual(std::string_view english, std::string_view arabic) {
  std::string text;
  text.reserve(english.size() + 3 + arabic.size());
  text.append(english).append(" / ").append(arabic);
  return text;
}

}  // namespace vakro
