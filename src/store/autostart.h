#pragma once
// The start-with-Windows entry: the value "VeZuzorari" in the user's Run key
// of the registry, holding the quoted program path and "--hidden". The
// choice lives only there. Main thread (the shell's hooks).
#include <expected>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace vakro::store {

inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kAutostartValueName = "VeZuzorari";

// True when the value exists as text, whatever program it names; every
// failure reads as false.
[[nodiscard]] bool read_autostart_entry(const platform::Registry& registry);

// Enabled: writes "\"<program>\" --hidden", the program being $APPIMAGE when
// set, else the running executable. Disabled: deletes the value (a missing
// one is fine).
[[nodiscard]] std::expected<void, std::string> write_autostart_entry(platform::Registry& registry,
                                                                     bool enabled);

}  // namespace vakro::store
