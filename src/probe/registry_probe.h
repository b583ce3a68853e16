#pragma once
// The registry half of the machine probe: the Windows edition, build and
// update revision, the machine's native architecture, the processor's brand
// and the graphics adapters, read under HKEY_LOCAL_MACHINE in its 64-bit
// view. Every reading that fails leaves its fields as they were and adds an
// English note to the profile; nothing is returned. Runs on the caller's
// thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "probe/profile.h"

namespace vakro::probe {

void probe_windows_registry(Profile& profile, const platform::Registry& registry);

// Opens a key for reading in the 64-bit view.
[[nodiscard]] platform::RegistryResult<platform::RegistryKey> open_registry_key(
    const platform::Registry& registry, platform::RootKey root, std::string_view path);

// A registry text trimmed of white space and NULs at both ends; none when
// nothing is left or a control character remains.
std::optional<std::string> clean_registry_text(std::string_view text);

// "AMD64", "x86_64", "aarch64", "i686" and the like, in any ASCII case and
// with white space around; anything else is Other.
Arch parse_arch_name(std::string_view name);

}  // namespace vakro::probe
