#pragma once
// The launcher's update helper as the powershell.exe stand-in runs it: the
// script is matched against the helper's template, its values read back by
// PowerShell's quoting, and its steps performed natively: the exclusive
// lock, the wait for the launcher, the installer's checks, Windows
// Installer per user and once more elevated, the file version check, the
// marker, the failure file, the log lines and the restart. The waits and
// the programs it starts are seams, so tests can run it in-process.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "scenario.h"

namespace vakro::standins {

struct HelperValues {
  std::string log;
  std::string failure;
  std::string msi_log;
  std::string installer;
  std::string lock;
  std::string marker;
  std::string file;
  std::string exe;
  std::string user;    // the per-user Windows Installer command text
  std::string system;  // the all-users one
  std::string sha;
  std::string target;
  std::string tag;
  std::uint64_t size = 0;
  std::uint32_t pid = 0;
  std::string now;
};

// The values of an update helper script; none for any other script, or one
// whose repeated values disagree.
[[nodiscard]] std::optional<HelperValues> read_update_helper(std::string_view script);

// The restart scripts of the release-feed road: the launcher's id, the
// Windows Installer package (none for the portable script) and the launcher.
struct RestartValues {
  std::uint32_t pid = 0;
  std::optional<std::string> package{};
  std::string exe{};
};
[[nodiscard]] std::optional<RestartValues> read_restart_script(std::string_view script);

struct HelperSeams {
  std::uint32_t own_pid = 0;
  std::chrono::milliseconds launcher_wait{120'000};
  // True once the process has ended.
  std::function<bool(std::uint32_t pid, std::chrono::milliseconds timeout)> wait_for_exit;
  std::function<bool(std::uint32_t pid)> running;
  // Windows Installer's exit code, or why it could not start.
  std::function<std::expected<std::uint32_t, std::string>(const std::string& arguments, bool elevated)>
      msiexec;
  std::function<void(const std::string& program)> start;
  std::function<void(std::string_view text)> message_box;
  std::function<std::string()> local_time;  // yyyy-MM-ddTHH:mm:ss
};

// Runs the helper; its exit code.
[[nodiscard]] std::uint32_t run_update_helper(const HelperValues& values, const HelperSeams& seams);

// A scenario rule "helper: wait <ms>" shortens the wait for the launcher.
[[nodiscard]] std::chrono::milliseconds helper_launcher_wait(const std::vector<ScenarioRule>& rules);

}  // namespace vakro::standins
