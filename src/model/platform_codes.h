#pragma once
// The one-byte codes of a machine's operating system and architecture, which
// choose a release asset and name the platform to the user.
#include <cstdint>

namespace vakro::model {

enum class PlatformOs : std::uint8_t { Windows = 0, MacOs = 1, Linux = 2, FreeBsd = 3 };
enum class PlatformArch : std::uint8_t { X64 = 0, X86 = 1, Arm64 = 2, RiscV64 = 3 };

}  // namespace vakro::model
