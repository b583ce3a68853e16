// A timed tool, not a Google Benchmark: the demo copy of the launcher started
// as `make run` starts it (the demo server, its authority, a home of its
// own) under Xvfb with a session bus and a tray host, beside the bare Dear
// ImGui + GLFW window. Medians of five rounds of:
//   - start to the first frame whose window record holds "Vakro Photo
//     details" (the bare window: its first swapped frame): at most 3× the
//     bare window;
//   - RSS after 30 s idle: at most the bare window's (after as long) plus
//     120 MiB;
//   - CPU over the next 60 s idle, all threads: under 1 % of a core.
// "--rounds=N" changes the rounds; "--quick" idles 3 s and 6 s instead, to
// check the tool itself. The benchmark runner's own arguments are ignored.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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

constexpr std::string_view kReadyLabel = "\"Vakro Photo details\"";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// User and system time of all the process's threads, in seconds.
double cpu_seconds(pid_t pid) {
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  // The fields after the command's closing parenthesis; utime and stime are
  // the 12th and 13th of them.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool wait_for_record(const fs::path& record, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (read_text(record).contains(kReadyLabel)) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  auto rss_after = std::chrono::seconds(30);
  auto cpu_over = std::chrono::seconds(60);
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--rounds=")) rounds = std::max(1, std::stoi(std::string(arg.substr(9))));
    if (arg == "--quick") {
      rss_after = 3s;
      cpu_over = 6s;
    }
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
  Child server;
  vakro::test_support::TemporaryFolder server_home;
  vakro::bench::spawn(server, VAKRO_DEMO_SERVER_PATH, {}, vakro::bench::home_environment(server_home.path()),
                      Output::Standard);
  if (!server.wait_for_line("serving", 20s)) {
    std::fprintf(stderr, "the demo server did not start (is its port in use?)\n");
    return 1;
  }

  std::vector<double> bare_start, demo_start, bare_rss, demo_rss, demo_cpu;
  for (int round = 0; round < rounds; ++round) {
    {
      vakro::test_support::TemporaryFolder home;
      Child bare;
      const auto began = Clock::now();
      vakro::bench::spawn(bare, VAKRO_BARE_WINDOW_PATH, {}, vakro::bench::home_environment(home.path()),
                          Output::Standard);
      if (!bare.wait_for_line("frame", 30s)) return 1;
      bare_start.push_back(ms_since(began));
      std::this_thread::sleep_for(rss_after);
      bare_rss.push_back(rss_mb(bare.pid));
    }
    {
      vakro::test_support::TemporaryFolder home;
      const fs::path record = home.path() / "record.json";
      std::vector<std::string> env = vakro::bench::home_environment(home.path());
      env.push_back("SSL_CERT_FILE=" VAKRO_DEMO_AUTHORITY);
      env.push_back("VAKRO_DEMO_A11Y_FILE=" + record.string());
      env.push_back("BRUSVORN_LAUNCHER_LOCALE=en");
      Child demo;
      const auto began = Clock::now();
      vakro::bench::spawn(demo, VAKRO_DEMO_LAUNCHER_PATH, {}, env, Output::Error);
      if (!wait_for_record(record, 30s)) {
        std::fprintf(stderr, "the demo launcher showed no Vakro Photo card\n");
        return 1;
      }
      demo_start.push_back(ms_since(began));
      std::this_thread::sleep_for(rss_after);
      demo_rss.push_back(rss_mb(demo.pid));
      const double before = cpu_seconds(demo.pid);
      std::this_thread::sleep_for(cpu_over);
      demo_cpu.push_back(100.0 * (cpu_seconds(demo.pid) - before) / static_cast<double>(cpu_over.count()));
    }
    std::fprintf(stderr, "round %d done\n", round + 1);
  }
  const double bare = median(bare_start), demo = median(demo_start);
  std::printf(
      "start to the Vakro Photo card: bare window's first frame %.0f ms; demo launcher %.0f ms (%.2f x, goal "
      "<= 3)\n",
      bare, demo, demo / bare);
  const double bare_mb = median(bare_rss), demo_mb = median(demo_rss);
  std::printf(
      "RSS after %lld s idle: bare window %.1f MiB; demo launcher %.1f MiB (bare + %.1f MiB, goal <= +120)\n",
      static_cast<long long>(rss_after.count()), bare_mb, demo_mb, demo_mb - bare_mb);
  std::printf("CPU over %lld s idle: demo launcher %.2f %% of a core (goal < 1 %%)\n",
              static_cast<long long>(cpu_over.count()), median(demo_cpu));
  return 0;
}
