/*
 * Checks a product id's length and characters; dots, slashes and spaces fail, so "..\x" is
 * refused.
 */
#include "install/product_id.h"

#include <algorithm>

#include "base/ascii.h"

namespace vakro::install {

bool is_safe_product_id(std::string_view id) {
  return !id.empty() && id.size() <= 128 && std::ranges::all_of(id, [](char c) {
    return is_ascii_alpha(c) || is_ascii_digit(c) || c == '-' || c == '_';
  });
}

}  // namespace vakro::install
