/*
 * Turns the raw UTF-16LE bytes of a string-typed registry value into one std::string, for a value
 * in hand or one looked up by name.
 */
#include "install/registry_text.h"

#include <algorithm>

namespace vakro::install {

using platform::ValueType;

std::optional<std::string> registry_text(const platform::RegistryValue& value) {
  if (value.type != ValueType::Sz && value.type != ValueType::ExpandSz && value.type != ValueType::MultiSz)
    return std::nullopt;
  std::string text = platform::decode_utf16le(value.data);
  while (text.ends_with('\0')) text.pop_back();
  // The closing NULs are gone by now, so those left separate parts: "a\0b\0\0" ends as "a\nb".
  if (value.type == ValueType::MultiSz) std::ranges::replace(text, '\0', '\n');
  return text;
}

std::optional<std::string> read_registry_text(const platform::RegistryKey& key, std::string_view name) {
  const auto value = key.read_value(name);
  if (!value) return std::nullopt;
  return registry_text(*value);
}

}  // namespace vakro::install
