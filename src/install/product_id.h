#pragma once
// Product ids that the installer puts into paths and registry keys.
#include <string_view>

namespace vakro::install {

// 1 to 128 bytes of A-Z, a-z, 0-9, "-" and "_".
[[nodiscard]] bool is_safe_product_id(std::string_view id);

}  // namespace vakro::install
