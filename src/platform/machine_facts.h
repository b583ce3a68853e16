#pragma once
// The facts of this machine that Windows keeps in its registry and that
// Linux truly knows: the processor's name and the machine's architecture.
// Written into the registry stand-in where Windows keeps them, so the
// machine probe reads them as it would on Windows. Nothing else is written:
// Windows editions, builds and display adapters are not Linux facts.
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace vakro::platform {

// Under HKEY_LOCAL_MACHINE, both REG_SZ.
inline constexpr std::string_view kCentralProcessorKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
inline constexpr std::string_view kProcessorNameValue = "ProcessorNameString";
inline constexpr std::string_view kSessionEnvironmentKey =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
inline constexpr std::string_view kProcessorArchitectureValue = "PROCESSOR_ARCHITECTURE";

struct MachineFacts {
  std::optional<std::string> processor_name;          // as the kernel reports it
  std::optional<std::string> processor_architecture;  // Windows' spelling: "AMD64", "ARM64", "x86"
  bool operator==(const MachineFacts&) const = default;
};

// From the text of /proc/cpuinfo (its first "model name") and the machine
// name that uname gives ("x86_64", "aarch64", "i686", ...).
MachineFacts machine_facts_from(std::string_view cpuinfo, std::string_view machine);
// This machine's facts.
MachineFacts read_machine_facts();

// Writes the known facts into the 64-bit view of HKEY_LOCAL_MACHINE, as
// Windows refreshes these keys at every start; unknown facts, and facts the
// keys hold already, are left alone.
[[nodiscard]] RegistryResult<void> seed_registry(Registry& registry, const MachineFacts& facts);

}  // namespace vakro::platform
