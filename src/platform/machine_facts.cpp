/*
 * Parses two kernel texts, the contents of /proc/cpuinfo and uname's machine name, into optional
 * facts and puts the known ones into the registry. read_machine_facts gathers the texts and hands
 * them to machine_facts_from, which parses them without touching the system. A text that could not
 * be had arrives empty and parses to an absent fact, and seed_registry passes over absent facts,
 * so a failed read is not reported as an error.
 */
#include "platform/machine_facts.h"

#include <sys/utsname.h>

#include "platform/bounded_read.h"

namespace vakro::platform {
namespace {

std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // Both positions are inclusive, hence the + 1: in " ab " they are 1 and 2, a length of 2.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "model name\t: AMD EPYC" gives "AMD EPYC".
std::optional<std::string> model_name(std::string_view cpuinfo) {
  while (!cpuinfo.empty()) {
    const std::size_t end = std::min(cpuinfo.find('\n'), cpuinfo.size());
    const std::string_view line = cpuinfo.substr(0, end);
    // On a last line without a newline `end` is already the size, and end + 1 would reach past the
    // text.
    cpuinfo.remove_prefix(std::min(end + 1, cpuinfo.size()));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || trim_blanks(line.substr(0, colon)) != "model name") continue;
    const std::string_view name = trim_blanks(line.substr(colon + 1));
    // An empty first name ends the search; the entries of later processors are not tried.
    if (name.empty()) return std::nullopt;
    return std::string(name);
  }
  return std::nullopt;
}

std::optional<std::string> windows_architecture(std::string_view machine) {
  if (machine == "x86_64") return "AMD64";
  if (machine == "aarch64" || machine == "arm64") return "ARM64";
  if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686") return "x86";
  return std::nullopt;
}

}  // namespace

MachineFacts machine_facts_from(std::string_view cpuinfo, std::string_view machine) {
  return MachineFacts{model_name(cpuinfo), windows_architecture(machine)};
}

MachineFacts read_machine_facts() {
  // A processor's entry takes a few kilobytes; machines have thousands of processors at most.
  constexpr std::size_t kMaxCpuInfoBytes = 16 * 1024 * 1024;
  const std::string cpuinfo = read_bounded("/proc/cpuinfo", {.max_bytes = kMaxCpuInfoBytes}).value_or("");
  struct utsname names {};
  // This view points into `names`, so it must not outlive this function; the facts hold strings of
  // their own.
  const std::string_view machine =
      ::uname(&names) == 0 ? std::string_view(names.machine) : std::string_view();
  return machine_facts_from(cpuinfo, machine);
}

RegistryResult<void> seed_registry(Registry& registry, const MachineFacts& facts) {
  // A value already there is not written again: each write of the stand-in
  // waits for the disk, and every start seeds.
  const auto seed = [&](std::string_view key, std::string_view name,
                        const std::optional<std::string>& fact) -> RegistryResult<void> {
    if (!fact) return {};
    const RegistryValue value = RegistryValue::sz(*fact);
    // A value that cannot be read counts as not held and is written.
    if (const auto held = registry.read_value(kLocalMachine64, key, name); held && *held == value) return {};
    return registry.set_value(kLocalMachine64, key, name, value);
  };
  if (auto written = seed(kCentralProcessorKey, kProcessorNameValue, facts.processor_name); !written)
    return written;
  return seed(kSessionEnvironmentKey, kProcessorArchitectureValue, facts.processor_architecture);
}

}  // namespace vakro::platform
