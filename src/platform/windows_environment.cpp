/*
 * Wraps one environment lookup in another that fills in a few unset variables. The wrapped lookup
 * is asked first, so a value it gives wins, and the fallbacks are worked out afresh on each call.
 */
#include "platform/windows_environment.h"

#include <utility>

namespace vakro::platform {
namespace {

constexpr std::string_view kProcessorArchitecture = "PROCESSOR_ARCHITECTURE";
constexpr std::string_view kSystemRoot = "SystemRoot";

}  // namespace

EnvironmentLookup windows_environment(EnvironmentLookup process, std::function<MachineFacts()> facts,
                                      std::filesystem::path windows_folder) {
  return [process = std::move(process), facts = std::move(facts),
          windows_folder = std::move(windows_folder)](std::string_view name) {
    std::optional<std::string> value = process(name);
    if (value) return value;
    // Asks the wrapped lookup again, so a SystemRoot set there also moves the program folders.
    const auto system_root = [&] { return process(kSystemRoot).value_or(windows_folder.string()); };
    const auto beside_system_root = [&](std::string_view folder) {
      std::filesystem::path root(system_root());
      // "/w/Windows/" has an empty last part, and its parent would be "/w/Windows" itself;
      // dropping the slash first gives "/w/Program Files".
      if (!root.has_filename()) root = root.parent_path();  // a trailing "/"
      return (root.parent_path() / folder).string();
    };
    if (name == kProcessorArchitecture) return facts().processor_architecture;
    if (name == kSystemRoot) return std::optional<std::string>(windows_folder.string());
    if (name == "ProgramW6432" || name == "ProgramFiles") {
      return std::optional<std::string>(beside_system_root("Program Files"));
    }
    if (name == "ProgramFiles(x86)")
      return std::optional<std::string>(beside_system_root("Program Files (x86)"));
    return value;
  };
}

}  // namespace vakro::platform
