#pragma once
// The environment as a Windows program finds it. Windows sets a few
// variables in every process that Linux leaves unset; this view answers
// those from what Linux truly knows and passes every other lookup through
// unchanged. Callable from any thread when the wrapped lookup is.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine_facts.h"

namespace vakro::platform {

// A variable's raw value, or none when it is not set.
using VariableLookup = std::function<std::optional<std::string>(std::string_view name)>;

// PROCESSOR_ARCHITECTURE, when `process` leaves it unset, is the real
// processor's in Windows' spelling ("AMD64", "ARM64", "x86"), and stays
// unset for a processor Windows has no name for. `facts` is read only
// when that answer is needed.
[[nodiscard]] VariableLookup windows_environment(VariableLookup process,
                                                 std::function<MachineFacts()> facts = read_machine_facts);

}  // namespace vakro::platform
