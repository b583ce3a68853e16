#pragma once
// The process environment, as code above the platform layer reads it:
// through a lookup it is handed, so tests can feed variables of their own.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vakro::platform {

// A variable's raw value, or none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// This process's environment, read at every call. Callable from any thread
// as long as nothing changes the environment meanwhile.
[[nodiscard]] EnvironmentLookup process_environment();

}  // namespace vakro::platform
