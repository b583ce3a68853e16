#pragma once
// The name under which the launcher shows a product of the brand. Pure.
#include <string>
#include <string_view>

namespace vakro::feed {

// "Vakro " and the name with a leading "Va" or "va" dropped and its first
// character upper-cased (full mapping); a name that already begins with
// "Vakro " comes back as it is. White space around the name is dropped.
[[nodiscard]] std::string brand_display_name(std::string_view name);

}  // namespace vakro::feed
