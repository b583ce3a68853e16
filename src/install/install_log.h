#pragma once
// The log target of the app installer.
#include <string_view>

namespace vakro::install {

inline constexpr std::string_view kLogTarget = "brusvorn_launcher_native::install";

}  // namespace vakro::install
