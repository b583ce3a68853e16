// explorer.exe stand-in: opens a folder, or with "/select,<path>" the folder
// that holds the path, in the desktop's file manager through xdg-open (found
// on PATH). Windows paths come with backslashes, which turn back into "/".
// Linux file managers cannot be told which item to select, so the folder is
// what opens; the file itself is never opened or run. Explorer hands the
// folder over and ends; some xdg-opens stay until the file manager they
// started closes, so one still running after a while (3 s, or the
// scenario's "explorer: wait <ms>") counts as opened and is left running.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/standin_process.h"
#include "platform/windows_command_line.h"
#include "scenario.h"

namespace {

// xdg-open's exit code for "a required tool could not be found".
constexpr std::uint32_t kNoProgramFound = 3;

// As long as the launcher waits for explorer: a failure it would still
// hear of is told.
constexpr std::chrono::milliseconds kOpenerWait(3000);

std::chrono::milliseconds opener_wait(const std::vector<vakro::standins::ScenarioRule>& rules) {
  for (const vakro::standins::ScenarioRule& rule : vakro::standins::rules_for(rules, "explorer", {})) {
    if (rule.action == "wait" && rule.number) return std::chrono::milliseconds(*rule.number);
  }
  return kOpenerWait;
}

std::string linux_path(std::string_view windows_path) {
  std::string path(windows_path);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  const auto environment = vakro::platform::process_environment();
  const std::vector<std::string> arguments = vakro::platform::split_windows_command_line(
      vakro::platform::standin_command_line(argc, argv, environment));
  const auto scenario = vakro::standins::load_scenario(environment);
  if (!scenario) {
    std::fputs(fmt::format("explorer: {}\n", scenario.error()).c_str(), stderr);
    vakro::platform::standin_exit(1, environment);
  }
  if (arguments.size() < 2) {
    std::fputs("explorer: nothing to open\n", stderr);
    vakro::platform::standin_exit(1, environment);
  }
  std::string target = arguments[1];
  constexpr std::string_view kSelect = "/select,";
  if (target.size() >= kSelect.size() &&
      vakro::equals_ignoring_ascii_case(target.substr(0, kSelect.size()), kSelect)) {
    std::string path = linux_path(std::string_view(target).substr(kSelect.size()));
    if (path.empty() && arguments.size() > 2) path = linux_path(arguments[2]);
    const std::size_t slash = path.rfind('/');
    target = slash == std::string::npos ? path : slash == 0 ? "/" : path.substr(0, slash);
  } else {
    target = linux_path(target);
  }

  const auto opener = vakro::platform::find_linux_program("xdg-open", environment);
  if (!opener) {
    std::fputs("explorer: xdg-open was not found\n", stderr);
    vakro::platform::standin_exit(1, environment);
  }
  auto child = vakro::platform::start_process({.program = opener->string(),
                                               .arguments = {target},
                                               .input = vakro::platform::Stdio::Null,
                                               .output = vakro::platform::Stdio::Null,
                                               .error = vakro::platform::Stdio::Null},
                                              environment);
  if (!child) {
    std::fputs(fmt::format("explorer: {}\n", child.error().message()).c_str(), stderr);
    vakro::platform::standin_exit(1, environment);
  }
  // Still running at the end of the wait: its new parent reaps it once it ends.
  const auto code = child->wait_at_most(opener_wait(*scenario));
  if (code && (!*code || **code == 0)) vakro::platform::standin_exit(0, environment);
  // Said on standard error, so the launcher can tell why nothing opened.
  if (!code) {
    std::fputs(fmt::format("explorer: {}\n", code.error().message()).c_str(), stderr);
  } else if (**code == kNoProgramFound) {
    std::fputs("explorer: xdg-open found no program that opens folders\n", stderr);
  } else {
    std::fputs(fmt::format("explorer: xdg-open ended with code {}\n", **code).c_str(), stderr);
  }
  vakro::platform::standin_exit(1, environment);
}
