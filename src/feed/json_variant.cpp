/*
 * Reads an enumeration value in either of its two written forms and gives its position in the
 * caller's list of names, which callers can cast to their enumeration.
 */
#include "feed/json_variant.h"

#include <fmt/format.h>

#include "base/json_decode.h"

namespace vakro::feed {
namespace {

json::Result<std::size_t> find_variant(const json::Value& at, std::string_view name,
                                       std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return std::unexpected(json::unknown_variant(at, name, names));
}

}  // namespace

json::Result<std::size_t> read_unit_variant(const json::Value& value, std::string_view enum_name,
                                            std::span<const std::string_view> names) {
  if (value.type() == json::Type::String) return find_variant(value, value.as_string(), names);
  if (value.type() != json::Type::Object || value.as_object().size() != 1) {
    return std::unexpected(json::invalid_type(value, fmt::format("enum {}", enum_name)));
  }
  // The size test above makes front() valid. The key is looked up before the value is judged, so
  // an unknown name is reported even when its value is not null.
  const json::Member& member = value.as_object().front();
  auto index = find_variant(member.value, member.key, names);
  if (index && !member.value.is_null())
    return std::unexpected(json::invalid_type(member.value, "unit variant"));
  return index;
}

}  // namespace vakro::feed
