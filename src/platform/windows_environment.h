#pragma once
// The environment as a Windows program finds it. Windows sets a few
// variables in every process that Linux leaves unset; this view answers
// those from what Linux truly knows and passes every other lookup through
// unchanged. Callable from any thread when the wrapped lookup is.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/machine_facts.h"
#include "platform/standin_process.h"

namespace vakro::platform {

// What `process` leaves unset is answered thus:
// - PROCESSOR_ARCHITECTURE: the real processor's in Windows' spelling
//   ("AMD64", "ARM64", "x86"); unset for a processor Windows has no name
//   for. `facts` is read only when that answer is needed.
// - SystemRoot: `windows_folder`, the stand-in Windows folder the build
//   fills (platform/standin_process.h).
// - ProgramW6432 and ProgramFiles: "Program Files" beside the SystemRoot in
//   force, as on a 64-bit Windows; ProgramFiles(x86): "Program Files (x86)"
//   beside it.
[[nodiscard]] EnvironmentLookup windows_environment(
    EnvironmentLookup process, std::function<MachineFacts()> facts = read_machine_facts,
    std::filesystem::path windows_folder = standin_windows_folder());

}  // namespace vakro::platform
