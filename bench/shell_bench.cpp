// A timed tool, not a Google Benchmark: the launcher's shell under Xvfb with
// a session bus and a test desktop that hosts its tray, beside a bare Dear
// ImGui + GLFW window in the same run. Medians of five rounds of:
//   - start to first frame (the launcher's first pass, seen as its tray
//     menu's first LayoutUpdated; the bare window's first swap), goal ≤ 1.5×;
//   - RSS with the window open, a second after the first frame, goal ≤ 60 MB;
//   - wake-ups while hidden in the tray for three minutes, counted as the
//     voluntary context switches of all its threads (the goal: only the
//     one-per-minute poll).
// "--minutes=N" and "--rounds=N" change the hidden time and the rounds; the
// benchmark runner's own arguments are ignored.
#include <fcntl.h>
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

struct Child {
  pid_t pid = -1;
  int out = -1;  // its standard output
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
};

void spawn(Child& child, const std::string& program, std::vector<std::string> args, const fs::path& home) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (!text.starts_with("HOME=") && !text.starts_with("XDG_")) env.emplace_back(text);
  }
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_DATA_HOME=" + (home / "data").string());
  env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env.push_back("BRUSVORN_LAUNCHER_LOCALE=en");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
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

long rss_kib(pid_t pid) {
  return status_field(fs::path("/proc") / std::to_string(pid) / "status", "VmRSS:").value_or(-1);
}

long voluntary_switches(pid_t pid) {
  long total = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
    total += status_field(task.path() / "status", "voluntary_ctxt_switches:").value_or(0);
  }
  return total;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int minutes = 3;
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--minutes=")) minutes = std::stoi(std::string(arg.substr(10)));
    if (arg.starts_with("--rounds=")) rounds = std::stoi(std::string(arg.substr(9)));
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

  std::vector<double> launcher_start, bare_start, launcher_rss, bare_rss, wakeups;
  for (int round = 0; round < rounds; ++round) {
    {
      vakro::test_support::TemporaryFolder home;
      Child bare;
      const auto began = Clock::now();
      spawn(bare, VAKRO_BARE_WINDOW_PATH, {}, home.path());
      char buffer[16];
      if (::read(bare.out, buffer, sizeof buffer) <= 0) return 1;
      bare_start.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
      std::this_thread::sleep_for(1s);
      bare_rss.push_back(static_cast<double>(rss_kib(bare.pid)) / 1024.0);
    }
    {
      vakro::test_support::TemporaryFolder home;
      Child launcher;
      const int layouts = watcher.layout_updates();
      const auto began = Clock::now();
      spawn(launcher, VAKRO_LAUNCHER_PATH, {}, home.path());
      if (!watcher.wait_for([&] { return watcher.layout_updates() > layouts; }, 30s)) return 1;
      launcher_start.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
      std::this_thread::sleep_for(1s);
      launcher_rss.push_back(static_cast<double>(rss_kib(launcher.pid)) / 1024.0);
    }
    {
      vakro::test_support::TemporaryFolder home;
      Child hidden;
      const int layouts = watcher.layout_updates();
      spawn(hidden, VAKRO_LAUNCHER_PATH, {"--hidden"}, home.path());
      if (!watcher.wait_for([&] { return watcher.layout_updates() > layouts; }, 30s)) return 1;
      std::this_thread::sleep_for(5s);  // start-up work settles
      const long before = voluntary_switches(hidden.pid);
      std::this_thread::sleep_for(std::chrono::minutes(minutes));
      wakeups.push_back(static_cast<double>(voluntary_switches(hidden.pid) - before));
    }
    std::fprintf(stderr, "round %d done\n", round + 1);
  }
  const double ratio = median(launcher_start) / median(bare_start);
  std::printf("start to first frame: launcher %.0f ms, bare window %.0f ms, ratio %.2f (goal <= 1.5)\n",
              median(launcher_start), median(bare_start), ratio);
  std::printf("RSS with the window open: launcher %.1f MB, bare window %.1f MB (goal <= 60 MB)\n",
              median(launcher_rss), median(bare_rss));
  std::printf("voluntary context switches while hidden in the tray for %d min: %.0f (one poll a minute)\n",
              minutes, median(wakeups));
  return 0;
}
