/*
 * Reads a process's Windows-style command line and elevation from the environment, with argv as
 * the fallback for the command line, and ends the process with a 32-bit exit code.
 */
#include "platform/standin_process.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "platform/atomic_file.h"
#include "platform/windows_command_line.h"

namespace vakro::platform {

std::filesystem::path standin_windows_folder() {
  return VAKRO_STANDIN_WINDOWS_FOLDER;
}

std::string standin_command_line(int argc, char** argv, const EnvironmentLookup& environment) {
  if (std::optional<std::string> line = environment(kCommandLineVariable)) return std::move(*line);
  std::vector<std::string> arguments;
  for (int index = 1; index < argc; ++index) arguments.emplace_back(argv[index]);
  return compose_windows_command_line(argc > 0 ? argv[0] : "", arguments);
}

bool standin_elevated(const EnvironmentLookup& environment) {
  return environment(kElevatedVariable) == "1";
}

// _exit skips stdio's own flushing, so both streams are flushed first. An exit status holds only
// eight bits, so the full code goes to a file: 0xC0000005 is written as 3221225477 while the
// status is 5.
void standin_exit(std::uint32_t code, const EnvironmentLookup& environment) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (const std::optional<std::string> status = environment(kExitStatusVariable);
      status && !status->empty()) {
    // The layer made this file for this process alone.
    (void)replace_file(*status, *status + ".tmp", fmt::format("{}\n", code), {.create_folders = false});
  }
  ::_exit(static_cast<int>(code & 0xFF));
}

}  // namespace vakro::platform
