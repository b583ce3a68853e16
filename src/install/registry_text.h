#pragma once
// Registry values read as text, the way the installer reads the Uninstall,
// App Paths and managed-registration keys. Any thread.
#include <optional>
#include <string>

#include "platform/registry.h"

namespace vakro::install {

// REG_SZ and REG_EXPAND_SZ (not expanded) as they stand, REG_MULTI_SZ with
// its parts joined by line feeds; closing NULs dropped. None for a value of
// another type.
[[nodiscard]] std::optional<std::string> registry_text(const platform::RegistryValue& value);

// The value `name` of the key as text; none when it is missing, cannot be
// read or is of another type.
[[nodiscard]] std::optional<std::string> read_registry_text(const platform::RegistryKey& key,
                                                            std::string_view name);

}  // namespace vakro::install
