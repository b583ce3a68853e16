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
// rounds; "--launcher=PATH" measures another build of the launcher;
// "--start-only" leaves the wake-ups out. The benchmark runner's own
// arguments are ignored.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_child.h"
#include "support/session_bus.h"
#include "support/temporary_folder.h"
#include "support/tray_watcher.h"
#include "support/xvfb_display.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vakro::bench::Child;
using vakro::bench::Clock;
using vakro::bench::median;
using vakro::bench::ms_since;
using vakro::bench::Output;
using vakro::bench::rss_mb;
using vakro::bench::status_field;

constexpr std::string_view kLauncherFirstFrame = "first frame on screen";

void spawn(Child& child, const std::string& program, std::vector<std::string> args, const fs::path& home,
           std::string_view locale, Output read) {
  std::vector<std::string> env = vakro::bench::home_environment(home);
  env.push_back("BRUSVORN_LAUNCHER_LOCALE=" + std::string(locale));
  // The standard filter, and the window host's record of its first swap.
  env.push_back("BRUSVORN_LAUNCHER_LOG=warn,VakroLauncher=info,vakro::ui::window=debug");
  vakro::bench::spawn(child, program, std::move(args), env, read);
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

}  // namespace

int main(int argc, char** argv) {
  int minutes = 3;
  int rounds = 5;
  bool start_only = false;
  std::string launcher_path = VAKRO_LAUNCHER_PATH;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--minutes=")) minutes = std::max(1, std::stoi(std::string(arg.substr(10))));
    if (arg.starts_with("--rounds=")) rounds = std::max(1, std::stoi(std::string(arg.substr(9))));
    if (arg.starts_with("--launcher=")) launcher_path = std::string(arg.substr(11));
    if (arg == "--start-only") start_only = true;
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
      if (!chinese && !start_only) idle_wakeups.push_back(wakeups_a_minute(launcher.pid, minutes));
    }
    if (!start_only) {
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
  if (start_only) return 0;
  std::printf(
      "wake-ups a minute over all threads, %d min each: hidden in the tray %.1f (goal <= 2); open "
      "and idle %.1f (no repaint without input or a timer)\n",
      minutes, median(hidden_wakeups), median(idle_wakeups));
  return 0;
}
