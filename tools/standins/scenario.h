#pragma once
// What a test scripts the stand-ins to do: a scenario file named by the
// variable VAKRO_STANDIN_SCENARIO, which only the stand-ins read. One rule
// a line, "<subject>[ <condition>...]: <action>"; blank lines and lines
// starting with "#" are skipped.
//   msiexec [install|uninstall] [elevated|unelevated]: busy | cancel |
//       failure | refused | reboot | delay <ms> | exit <code>
//   approval: decline | not started <error> | delay <ms> | hold | owner window
//   helper: wait <ms>
//   explorer: wait <ms>
// busy ends with 1618, cancel 1602, failure 1603, refused 1925, all before
// anything is done; reboot does the work and then asks for a restart (3010,
// 1641 without /norestart); delay waits first. For the approval prompt:
// decline answers as a user who says no, "not started" as a prompt that
// failed with that Windows error, delay waits before the answer, hold waits
// before it until the release file is there (the scenario file's name with
// ".release" added), and "owner window" makes the launcher's window visible
// to the owner search. For the launcher's update helper, wait shortens its
// wait for the launcher to exit (120 s); for explorer.exe, its wait for the
// desktop's opener (3 s). What a stand-in would show the user
// (a message box) is appended to the scenario output: the scenario file's
// name with ".out" added.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"

namespace vakro::standins {

inline constexpr std::string_view kScenarioVariable = "VAKRO_STANDIN_SCENARIO";

struct ScenarioRule {
  std::string subject{};                  // "msiexec", "approval", ...
  std::vector<std::string> conditions{};  // all must hold
  std::string action{};                   // "busy", "delay", "not started", ...
  std::optional<std::int64_t> number{};   // of delay, exit and not started
};

// The rules of `text`, or the first line that is not one.
[[nodiscard]] std::expected<std::vector<ScenarioRule>, std::string> parse_scenario(std::string_view text);

// The rules of the file the variable names; none without the variable. A
// file that cannot be read or parsed is an error.
[[nodiscard]] std::expected<std::vector<ScenarioRule>, std::string> load_scenario(
    const platform::EnvironmentLookup& environment);

// Where a stand-in writes what it would show; none without a scenario.
[[nodiscard]] std::optional<std::filesystem::path> scenario_output(
    const platform::EnvironmentLookup& environment);

// The file whose arrival ends a hold; none without a scenario.
[[nodiscard]] std::optional<std::filesystem::path> scenario_release(
    const platform::EnvironmentLookup& environment);

// The rules of `subject` whose conditions are all among `facts`.
[[nodiscard]] std::vector<ScenarioRule> rules_for(const std::vector<ScenarioRule>& rules,
                                                  std::string_view subject,
                                                  const std::vector<std::string>& facts);

}  // namespace vakro::standins
