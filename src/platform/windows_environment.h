#pragma once
// The environment as a Windows program finds it. Windows sets a few
// variables in every process that Linux leaves unset; this view answers
// those from what Linux truly knows and passes every other lookup through
// unchanged. Callable from any thread when the wrapped lookup is.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/machine_facts.h"

namespace vakro::platform {

// PROCESSOR_ARCHITECTURE, when `process` leaves it unset, is the real
// processor's in Windows' spelling ("AMD64", "ARM64", "x86"), and stays
// unset for a processor Windows has no name for. `facts` is read only
// when that answer is needed.
[[nodiscard]] EnvironmentLookup windows_environment(EnvironmentLookup process,
                                                    std::function<MachineFacts()> facts = read_machine_facts);

}  // namespace vakro::platform
