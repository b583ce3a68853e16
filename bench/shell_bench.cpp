// A timed tool, not a Google Benchmark: the launcher's shell under Xvfb with
// a session bus and a test desktop that hosts its tray, beside a bare Dear
// ImGui + GLFW window in the same run. Medians of five rounds of:
//   - start to the first swapped frame, both clocks stopped at the first
//     buffer swap (the bare window writes "frame", the launcher's window
//     host logs "first frame on screen"): English at most 1.3× the bare
//     window, Chinese at most 1.3× English;
//   - RSS with the window open, a second after the first frame: English at
//     most 1.35× the bare window, Chinese at most 1.3× English;
//   - wake-ups while hidden in the tray, and while open and idle, counted
//     as the voluntary context switches of all its threads: hidden at most
//     2 a minute; open and idle, no repaint without input or a timer.
// "--minutes=N" and "--rounds=N" change the hidden and idle time and the
// rounds; "--launcher=PATH" measures another build of the launcher. The
// benchmark runner's own arguments are ignored.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/session_bus.h"
#include "support/temporary_folder.h"
#include "support/tray_watcher.h"
#include "support/xvfb_display.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view kLauncherFirstFrame = "first frame on screen";

// A child whose chosen output is read until a marker, then drained so it
// never blocks on a full pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::jthread drain;
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (drain.joinable()) drain.join();
    if (out >= 0) ::close(out);
  }

  // Reads until a line holds `marker`; false at the end of the output or
  // after `limit`.
  bool wait_for_line(std::string_view marker, std::chrono::milliseconds limit) {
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

void spawn(Child& child, const std::string& program, std::vector<std::string> args, const fs::path& home,
           std::string_view locale, Output read) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (!text.starts_with("HOME=") && !text.starts_with("XDG_") && !text.starts_with("BRUSVORN_")) {
      env.emplace_back(text);
    }
  }
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_DATA_HOME=" + (home / "data").string());
  env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env.push_back("BRUSVORN_LAUNCHER_LOCALE=" + std::string(locale));
  // The standard filter, and the window host's record of its first swap.
  env.push_back("BRUSVORN_LAUNCHER_LOG=warn,VakroLauncher=info,vakro::ui::window=debug");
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

std::optional<long> status_field(const fs::path& file, std::string_view name) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(name)) return std::stol(line.substr(name.size()));
  }
  return std::nullopt;
}

double rss_mb(pid_t pid) {
  const long kib = status_field(fs::path("/proc") / std::to_string(pid) / "status", "VmRSS:").value_or(-1);
  return static_cast<double>(kib) / 1024.0;
}

long voluntary_switches(pid_t pid) {
  long total = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
    total += status_field(task.path() / "status", "voluntary_ctxt_switches:").value_or(0);
  }
  return total;
}

// Wake-ups a minute over `minutes`, after five seconds for start-up work.
double wakeups_a_minute(pid_t pid, int minutes) {
  std::this_thread::sleep_for(5s);
  const long before = voluntary_switches(pid);
  std::this_thread::sleep_for(std::chrono::minutes(minutes));
  return static_cast<double>(voluntary_switches(pid) - before) / minutes;
}

double ms_since(Clock::time_point began) {
  return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int minutes = 3;
  int rounds = 5;
  std::string launcher_path = VAKRO_LAUNCHER_PATH;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--minutes=")) minutes = std::max(1, std::stoi(std::string(arg.substr(10))));
    if (arg.starts_with("--rounds=")) rounds = std::max(1, std::stoi(std::string(arg.substr(9))));
    if (arg.starts_with("--launcher=")) launcher_path = std::string(arg.substr(11));
  }
  vakro::test_support::XvfbDisplay display;
  if (!display.running()) {
    std::fprintf(stderr, "no Xvfb: %s\n", display.reason().c_str());
    return 1;
  }
  vakro::test_support::SessionBus bus;
  vakro::test_support::TrayWatcher watcher;
  if (!bus.running() || !watcher.running()) {
    std::fprintf(stderr, "no session bus\n");
    return 1;
  }

  std::vector<double> bare_start, english_start, chinese_start;
  std::vector<double> bare_rss, english_rss, chinese_rss;
  std::vector<double> hidden_wakeups, idle_wakeups;
  for (int round = 0; round < rounds; ++round) {
    {
      vakro::test_support::TemporaryFolder home;
      Child bare;
      const auto began = Clock::now();
      spawn(bare, VAKRO_BARE_WINDOW_PATH, {}, home.path(), "en", Output::Standard);
      if (!bare.wait_for_line("frame", 30s)) return 1;
      bare_start.push_back(ms_since(began));
      std::this_thread::sleep_for(1s);
      bare_rss.push_back(rss_mb(bare.pid));
    }
    for (const bool chinese : {false, true}) {
      vakro::test_support::TemporaryFolder home;
      Child launcher;
      const auto began = Clock::now();
      spawn(launcher, launcher_path, {}, home.path(), chinese ? "zh_CN" : "en", Output::Error);
      if (!launcher.wait_for_line(kLauncherFirstFrame, 30s)) {
        std::fprintf(stderr, "the launcher showed no frame\n");
        return 1;
      }
      (chinese ? chinese_start : english_start).push_back(ms_since(began));
      std::this_thread::sleep_for(1s);
      (chinese ? chinese_rss : english_rss).push_back(rss_mb(launcher.pid));
      if (!chinese) idle_wakeups.push_back(wakeups_a_minute(launcher.pid, minutes));
    }
    {
      vakro::test_support::TemporaryFolder home;
      Child hidden;
      const int layouts = watcher.layout_updates();
      spawn(hidden, launcher_path, {"--hidden"}, home.path(), "en", Output::Error);
      if (!watcher.wait_for([&] { return watcher.layout_updates() > layouts; }, 30s)) return 1;
      hidden_wakeups.push_back(wakeups_a_minute(hidden.pid, minutes));
    }
    std::fprintf(stderr, "round %d done\n", round + 1);
  }
  const double bare = median(bare_start), english = median(english_start), chinese = median(chinese_start);
  std::printf(
      "start to the first swapped frame: bare window %.0f ms; launcher in English %.0f ms (%.2f x the "
      "bare window, goal <= 1.3), in Chinese %.0f ms (%.2f x English, goal <= 1.3)\n",
      bare, english, english / bare, chinese, chinese / english);
  const double bare_mb = median(bare_rss), english_mb = median(english_rss), chinese_mb = median(chinese_rss);
  std::printf(
      "RSS with the window open: bare window %.1f MB; launcher in English %.1f MB (%.2f x, goal <= "
      "1.35), in Chinese %.1f MB (%.2f x English, goal <= 1.3)\n",
      bare_mb, english_mb, english_mb / bare_mb, chinese_mb, chinese_mb / english_mb);
  std::printf(
      "wake-ups a minute over all threads, %d min each: hidden in the tray %.1f (goal <= 2); open "
      "and idle %.1f (no repaint without input or a timer)\n",
      minutes, median(hidden_wakeups), median(idle_wakeups));
  return 0;
}
