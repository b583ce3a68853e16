#pragma once
// The process's command line and its exit codes.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vakro::shell {

enum class ExitCode : std::uint8_t {
  Ok = 0,       // a normal end, or a command-line answer given
  Failure = 1,  // the window host failed, or start-up found the process already set up
};

// The launcher's display name until the catalogue record provides it.
inline constexpr std::string_view kLauncherDisplayName = "Vakro Launcher";

// What the launcher prints for `--version`/`-V` or `--help`/`-h` (compared
// whole and case-sensitively; the version wins when both are given), or none
// when no argument asks. `args` excludes the program path.
[[nodiscard]] std::optional<std::string> command_line_answer(std::span<const std::string_view> args,
                                                             std::string_view display_name);

}  // namespace vakro::shell
