#pragma once
// Limits a process puts on itself before it reads outside input, as the
// picture decoder does first thing: neither it nor the input can raise
// them again. Built into that program only.
#include <cstddef>
#include <system_error>

namespace vakro::platform {

struct OwnLimits {
  // Bytes of address space in all (RLIMIT_AS): a larger allocation fails.
  std::size_t address_space = 0;
  // Processor time (RLIMIT_CPU): then SIGXCPU ends the process, and a
  // second later SIGKILL.
  int processor_seconds = 0;
};

// Also leaves no core file behind and keeps the allocator to one arena
// (each further arena reserves 64 MB of the address space).
[[nodiscard]] std::error_code limit_own_resources(const OwnLimits& limits);

}  // namespace vakro::platform
