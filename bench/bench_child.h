#pragma once
// The timed tools' child processes: a program started in a home of its own
// whose chosen output is read until a marker, and what /proc says of it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace vakro::bench {

using Clock = std::chrono::steady_clock;

// Killed and reaped when it goes out of scope; its output is drained once
// the marker was read, so it never blocks on a full pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::jthread drain;
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (drain.joinable()) drain.join();
    if (out >= 0) ::close(out);
  }

  // Reads until a line holds `marker`; false at the end of the output or
  // after `limit`. Unless `more` is set (another wait follows), the rest of
  // the output is drained from then on.
  bool wait_for_line(std::string_view marker, std::chrono::milliseconds limit, bool more = false) {
    const auto deadline = Clock::now() + limit;
    std::string line;
    while (Clock::now() < deadline) {
      pollfd wait{out, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (::poll(&wait, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) continue;
      char c = 0;
      if (::read(out, &c, 1) <= 0) return false;
      if (c != '\n') {
        line.push_back(c);
        continue;
      }
      if (line.find(marker) != std::string::npos) {
        if (more) return true;
        drain = std::jthread([fd = out] {
          char buffer[4096];
          while (::read(fd, buffer, sizeof buffer) > 0) {
          }
        });
        return true;
      }
      line.clear();
    }
    return false;
  }
};

enum class Output { Standard, Error };

// Starts `program` with the caller's environment less HOME, XDG_*, the
// launcher's own variables and those `environment` sets, plus `environment` ("NAME=value" each); the
// other output goes to /dev/null.
inline void spawn(Child& child, const std::string& program, std::vector<std::string> args,
                  const std::vector<std::string>& environment, Output read) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    // A variable given is not inherited too: the first of two would win.
    const std::string_view name = text.substr(0, text.find('=') + 1);
    const bool given =
        std::ranges::any_of(environment, [&](const std::string& e) { return e.starts_with(name); });
    if (!given && !text.starts_with("HOME=") && !text.starts_with("XDG_") && !text.starts_with("BRUSVORN_") &&
        !text.starts_with("VAKRO_")) {
      env.emplace_back(text);
    }
  }
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const int read_fd = read == Output::Standard ? 1 : 2;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], read_fd);
  posix_spawn_file_actions_addopen(&actions, 3 - read_fd, "/dev/null", O_WRONLY, 0);
  if (::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  child.out = fds[0];
}

// The launcher's per-user folders in `home`, as the timed tools give them.
inline std::vector<std::string> home_environment(const std::filesystem::path& home) {
  return {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
          "XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_CACHE_HOME=" + (home / "cache").string(),
          "XDG_STATE_HOME=" + (home / "state").string()};
}

inline std::optional<long> status_field(const std::filesystem::path& file, std::string_view name) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(name)) return std::stol(line.substr(name.size()));
  }
  return std::nullopt;
}

inline double rss_mb(pid_t pid) {
  const long kib =
      status_field(std::filesystem::path("/proc") / std::to_string(pid) / "status", "VmRSS:").value_or(-1);
  return static_cast<double>(kib) / 1024.0;
}

inline double ms_since(Clock::time_point began) {
  return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

inline double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace vakro::bench
