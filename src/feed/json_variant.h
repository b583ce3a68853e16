#pragma once
// Enumerations of the wire formats: a variant is written as its name, or as
// an object whose only key is the name and whose value is null.
#include <cstddef>
#include <span>
#include <string_view>

#include "base/json.h"

namespace vakro::feed {

// The position of the variant in `names`.
[[nodiscard]] json::Result<std::size_t> read_unit_variant(const json::Value& value,
                                                          std::string_view enum_name,
                                                          std::span<const std::string_view> names);

}  // namespace vakro::feed
