#pragma once
// The stand-in programs' side of the process layer (platform/process.h).
// The layer starts a stand-in with three variables that no other child
// sees: the raw Windows command line, the status file for its exit code
// (Windows exit codes are 32-bit, Linux ones 8-bit) and, when started with
// administrator rights, the elevation mark.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/environment.h"

namespace vakro::platform {

inline constexpr std::string_view kCommandLineVariable = "VAKRO_WINDOWS_COMMAND_LINE";
inline constexpr std::string_view kExitStatusVariable = "VAKRO_WINDOWS_EXIT_STATUS";
inline constexpr std::string_view kElevatedVariable = "VAKRO_WINDOWS_ELEVATED";

// The stand-in Windows folder the build fills, standing for "C:\Windows":
// the Windows environment answers an unset SystemRoot with it.
[[nodiscard]] std::filesystem::path standin_windows_folder();

// The raw command line the layer handed over; started otherwise (by hand),
// the line composed from `argv` with the standard quoting.
[[nodiscard]] std::string standin_command_line(int argc, char** argv, const EnvironmentLookup& environment);

// Whether the layer started this stand-in with administrator rights.
[[nodiscard]] bool standin_elevated(const EnvironmentLookup& environment);

// Reports `code` in the status file (when there is one) and ends the
// process. Standard output and error are flushed first.
[[noreturn]] void standin_exit(std::uint32_t code, const EnvironmentLookup& environment);

}  // namespace vakro::platform
