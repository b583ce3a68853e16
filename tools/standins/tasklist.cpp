// tasklist.exe stand-in: lists the running processes as Windows' tasklist
// does, for what the launcher asks: /FI "IMAGENAME eq NAME" (or "ne"), /NH
// and /FO CSV or TABLE. The image name is the file name of /proc/<pid>/exe
// (the short name in /proc/<pid>/comm is cut at 15 characters), compared
// without letter case as Windows compares image names. Linux has no
// Windows sessions: the session columns show the Linux session id.
// A per-user data folder is a Windows machine of its own here (its registry
// stand-in holds HKEY_LOCAL_MACHINE too), so the list holds the processes of
// that machine only: those whose environment finds the same data folder. A
// program of another home on this Linux machine (a second demo, another
// test's app of the same name) is not running on this one.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.h"
#include "platform/bounded_read.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/standin_process.h"
#include "platform/windows_command_line.h"

namespace {
namespace fs = std::filesystem;
using vakro::platform::EnvironmentLookup;

struct Task {
  std::string image{};
  std::string pid{};
  std::string session{};
  std::string memory{};  // "12,345 K"
};

struct Filter {
  std::string image;
  bool equal = true;
};

std::optional<std::string> read_proc(const fs::path& path) {
  auto text = vakro::platform::read_bounded(path, {.max_bytes = 64 * 1024});
  if (!text) return std::nullopt;
  return std::move(*text);
}

// The data folder the process's environment (as it was started) finds; none
// when the environment cannot be read, as for another user's process.
std::optional<std::optional<fs::path>> data_folder_of(const fs::path& folder) {
  auto text = vakro::platform::read_bounded(folder / "environ", {.max_bytes = 1024 * 1024});
  if (!text) return std::nullopt;
  const std::string environ_text = std::move(*text);
  const EnvironmentLookup lookup = [&](std::string_view name) -> std::optional<std::string> {
    for (std::size_t at = 0; at < environ_text.size();) {
      std::size_t end = environ_text.find('\0', at);
      if (end == std::string::npos) end = environ_text.size();
      const std::string_view entry(environ_text.data() + at, end - at);
      if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
        return std::string(entry.substr(name.size() + 1));
      at = end + 1;
    }
    return std::nullopt;
  };
  auto found = vakro::platform::data_home_in(lookup);
  if (found) found = found->lexically_normal();
  return found;
}

std::string with_thousands(unsigned long long value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    if (at > 0 && (digits.size() - at) % 3 == 0) grouped += ',';
    grouped += digits[at];
  }
  return grouped;
}

std::optional<Task> read_task(const fs::path& folder) {
  Task task{.pid = folder.filename().string()};
  std::error_code error;
  fs::path exe = fs::read_symlink(folder / "exe", error);
  if (!error) {
    std::string name = exe.filename().string();
    if (constexpr std::string_view deleted = " (deleted)"; name.ends_with(deleted)) {
      name.resize(name.size() - deleted.size());
    }
    task.image = name;
  } else if (const auto comm = read_proc(folder / "comm")) {
    task.image = std::string(*comm).substr(0, comm->find('\n'));
  } else {
    return std::nullopt;
  }
  if (task.image.empty()) return std::nullopt;
  if (const auto stat = read_proc(folder / "stat")) {
    // pid (comm) state ppid pgrp session ...
    if (const std::size_t close = stat->rfind(')'); close != std::string::npos) {
      std::vector<std::string> fields;
      std::string field;
      for (const char c : stat->substr(close + 1)) {
        if (c == ' ') {
          if (!field.empty()) fields.push_back(std::move(field));
          field.clear();
        } else {
          field += c;
        }
      }
      if (fields.size() > 3) task.session = fields[3];
    }
  }
  unsigned long long resident = 0;
  if (const auto status = read_proc(folder / "status")) {
    if (const std::size_t at = status->find("VmRSS:"); at != std::string::npos) {
      resident = std::strtoull(status->c_str() + at + 6, nullptr, 10);
    }
  }
  task.memory = with_thousands(resident) + " K";
  return task;
}

std::vector<Task> running_tasks(const EnvironmentLookup& environment) {
  std::optional<fs::path> machine = vakro::platform::data_home_in(environment);
  if (machine) machine = machine->lexically_normal();
  std::vector<Task> tasks;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::ranges::all_of(name, vakro::is_ascii_digit)) continue;
    const std::optional<std::optional<fs::path>> folder = data_folder_of(entry.path());
    if (!folder || *folder != machine) continue;
    if (auto task = read_task(entry.path())) tasks.push_back(std::move(*task));
  }
  std::ranges::sort(tasks, {}, [](const Task& task) { return std::stoull(task.pid); });
  return tasks;
}

std::string csv_field(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

[[noreturn]] void fail(std::string_view message, const EnvironmentLookup& environment) {
  std::fputs(fmt::format("ERROR: {}\n", message).c_str(), stderr);
  vakro::platform::standin_exit(1, environment);
}

}  // namespace

int main(int argc, char** argv) {
  const EnvironmentLookup environment = vakro::platform::process_environment();
  const std::vector<std::string> arguments = vakro::platform::split_windows_command_line(
      vakro::platform::standin_command_line(argc, argv, environment));
  std::vector<Filter> filters;
  bool header = true;
  bool csv = false;
  for (std::size_t at = 1; at < arguments.size(); ++at) {
    const std::string option = vakro::ascii_lowercase(arguments[at]);
    const bool has_value = at + 1 < arguments.size();
    if (option == "/nh") {
      header = false;
    } else if (option == "/fo" && has_value) {
      const std::string format = vakro::ascii_lowercase(arguments[++at]);
      if (format != "csv" && format != "table") fail("Invalid argument/option - '/FO'.", environment);
      csv = format == "csv";
    } else if (option == "/fi" && has_value) {
      const std::string filter = arguments[++at];
      const std::string lowered = vakro::ascii_lowercase(filter);
      const bool equal = lowered.starts_with("imagename eq ");
      if (!equal && !lowered.starts_with("imagename ne "))
        fail("The search filter cannot be recognized.", environment);
      filters.push_back({.image = filter.substr(13), .equal = equal});
    } else {
      fail(fmt::format("Invalid argument/option - '{}'.", arguments[at]), environment);
    }
  }

  std::vector<Task> shown;
  for (Task& task : running_tasks(environment)) {
    const bool wanted = std::ranges::all_of(filters, [&](const Filter& filter) {
      return vakro::equals_ignoring_ascii_case(task.image, filter.image) == filter.equal;
    });
    if (wanted) shown.push_back(std::move(task));
  }
  if (shown.empty()) {
    std::fputs("INFO: No tasks are running which match the specified criteria.\n", stdout);
    vakro::platform::standin_exit(0, environment);
  }
  std::string out;
  if (csv) {
    if (header) out += "\"Image Name\",\"PID\",\"Session Name\",\"Session#\",\"Mem Usage\"\r\n";
    for (const Task& task : shown) {
      out += fmt::format("{},{},{},{},{}\r\n", csv_field(task.image), csv_field(task.pid), csv_field(""),
                         csv_field(task.session), csv_field(task.memory));
    }
  } else {
    if (header) {
      out += fmt::format("\r\n{:<25} {:>8} {:<16} {:>11} {:>12}\r\n", "Image Name", "PID", "Session Name",
                         "Session#", "Mem Usage");
      out += fmt::format("{} {} {} {} {}\r\n", std::string(25, '='), std::string(8, '='),
                         std::string(16, '='), std::string(11, '='), std::string(12, '='));
    }
    for (const Task& task : shown) {
      out += fmt::format("{:<25} {:>8} {:<16} {:>11} {:>12}\r\n", task.image, task.pid, "", task.session,
                         task.memory);
    }
  }
  std::fputs(out.c_str(), stdout);
  vakro::platform::standin_exit(0, environment);
}
