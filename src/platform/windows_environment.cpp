#include "platform/windows_environment.h"

#include <utility>

namespace vakro::platform {
namespace {

constexpr std::string_view kProcessorArchitecture = "PROCESSOR_ARCHITECTURE";

}  // namespace

EnvironmentLookup windows_environment(EnvironmentLookup process, std::function<MachineFacts()> facts) {
  return [process = std::move(process), facts = std::move(facts)](std::string_view name) {
    std::optional<std::string> value = process(name);
    if (!value && name == kProcessorArchitecture) value = facts().processor_architecture;
    return value;
  };
}

}  // namespace vakro::platform
