// A timed tool, not a Google Benchmark: the launcher's shell under Xvfb with
// a session bus and a test desktop that hosts its tray, beside a bare Dear
// ImGui + GLFW window in the same run, the sides of a start in turn first
// from round to round. Medians of five rounds of:
//   - start to the first swapped frame, both clocks stopped at the first
//     buffer swap (the bare window writes "frame", the launcher's window
//     host logs "first frame on screen"): English at most 1.3× the bare
//     window, Chinese at most 1.3× English;
//   - start to the launcher's first frame that draws content (its second:
//     the first only settles the fonts; the host logs "first frame with
//     content on screen"): English at most 1.5× the bare window's first
//     swap. Beside it the bare window's first frame drawing a line of text
//     ("--text"), the first textured draw, for which a software renderer
//     compiles its shaders before it can show anything;
//   - RSS with the window open, a second after the first frame: English at
//     most 1.3× the bare window drawing its line of text (and beside it the
//     empty bare window's), Chinese at most 1.3× English;
//   - wake-ups while hidden in the tray, and while open and idle, counted
//     as the voluntary context switches of all its threads: hidden at most
//     2 a minute; open and idle, no repaint without input or a timer.
// "--minutes=N" and "--rounds=N" change the hidden and idle time and the
// rounds; "--launcher=PATH" measures another build of the launcher;
// "--against=PATH" starts a second build in English as one more side of
// each round, to its first frame, its first content frame and its RSS;
// "--warm-shaders" gives every side one Mesa shader cache, filled before the
// first round, as a user's later starts find theirs (each round's fresh home
// otherwise makes every start compile its shaders anew);
// "--start-only" leaves the wake-ups out. The benchmark runner's own
// arguments are ignored.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_child.h"
#include "catalog/brand.h"
#include "catalog/catalog_lookup.h"
#include "catalog/runtime_catalog.h"
#include "feed/repository_document.h"
#include "settings/persisted_state.h"
#include "settings/settings.h"
#include "support/https_test_server.h"
#include "support/large_repository.h"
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
constexpr std::string_view kLauncherFirstContent = "first frame with content on screen";

// The standard filter, and the window host's record of its first swap.
constexpr std::string_view kLogFilter = "warn,VakroLauncher=info,vakro::ui::window=debug";
// And the update check's own records.
constexpr std::string_view kCheckLogFilter =
    "warn,VakroLauncher=info,vakro::ui::window=debug,brusvorn_launcher_native::backend=info";
constexpr std::string_view kCheckFinished = "Vakro update check finished";

void spawn(Child& child, const std::string& program, std::vector<std::string> args, const fs::path& home,
           std::string_view locale, Output read, std::string_view filter = kLogFilter,
           std::vector<std::string> more = {}) {
  std::vector<std::string> env = vakro::bench::home_environment(home);
  env.push_back("BRUSVORN_LAUNCHER_LOCALE=" + std::string(locale));
  env.push_back("BRUSVORN_LAUNCHER_LOG=" + std::string(filter));
  env.insert(env.end(), more.begin(), more.end());
  vakro::bench::spawn(child, program, std::move(args), env, read);
}

// Every thread's voluntary switches, sampled once a second, so a thread
// that starts and ends between two looks at the process still counts for
// what it did while seen, and one that ends takes nothing away.
class SwitchCount {
 public:
  explicit SwitchCount(pid_t pid) : pid_(pid) {}

  void sample(bool counting) {
    std::error_code error;
    const fs::path tasks = fs::path("/proc") / std::to_string(pid_) / "task";
    for (const auto& task : fs::directory_iterator(tasks, error)) {
      const std::optional<long> switches = status_field(task.path() / "status", "voluntary_ctxt_switches:");
      if (!switches) continue;
      const std::string tid = task.path().filename().string();
      auto [at, added] = threads_.try_emplace(tid);
      Thread& thread = at->second;
      if (added) {
        std::ifstream comm(task.path() / "comm");
        std::getline(comm, thread.name);
        if (tid == std::to_string(pid_)) thread.name += " (main)";
        // Born while counting: all it did counts.
        thread.first = counting ? 0 : *switches;
      }
      thread.last = *switches;
    }
  }
  // Switches since the first sample, by thread name.
  std::map<std::string, long> by_name() const {
    std::map<std::string, long> names;
    for (const auto& [tid, thread] : threads_) names[thread.name] += thread.last - thread.first;
    return names;
  }
  long total() const {
    long sum = 0;
    for (const auto& [name, count] : by_name()) sum += count;
    return sum;
  }

 private:
  struct Thread {
    std::string name;
    long first = 0;
    long last = 0;
  };
  pid_t pid_;
  std::map<std::string, Thread> threads_;
};

// Wake-ups a minute over `minutes`, after five seconds for start-up work;
// the threads that woke are told on the error output.
double wakeups_a_minute(pid_t pid, int minutes, std::string_view what) {
  std::this_thread::sleep_for(5s);
  SwitchCount count(pid);
  count.sample(false);
  const auto until = Clock::now() + std::chrono::minutes(minutes);
  while (Clock::now() < until) {
    std::this_thread::sleep_for(1s);
    count.sample(true);
  }
  std::string threads;
  for (const auto& [name, switches] : count.by_name()) {
    if (switches == 0) continue;
    char figure[32];
    std::snprintf(figure, sizeof figure, " %.1f", static_cast<double>(switches) / minutes);
    threads += " " + name + figure;
  }
  std::fprintf(stderr, "%.*s, wake-ups a minute by thread:%s\n", static_cast<int>(what.size()), what.data(),
               threads.empty() ? " none" : threads.c_str());
  return static_cast<double>(count.total()) / minutes;
}

// A home whose launcher has seen a signed repository of the most products
// the catalogue takes, from a server on 127.0.0.1 that is gone once this
// returns: a launcher started in a copy of it finds the repository
// unreachable and takes the products from its cache, as after a restart
// offline. False when the launcher did not cache it.
bool cache_the_largest_repository(const fs::path& home, const std::string& launcher_path) {
  vakro::testing::HttpsTestServer server;
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const vakro::test_support::MadeUpRepository many = vakro::test_support::made_up_repository(
      "many", vakro::feed::kMaxRepositoryProducts, server.url(""), now - 86'400, now + 30 * 86'400);
  server.script("/many.json", {vakro::testing::Reply{.body = many.document}});
  server.script("/many.json.sig", {vakro::testing::Reply{.body = many.signature}});
  for (const auto& [path, bytes] : many.icons) server.script(path, {vakro::testing::Reply{.body = bytes}});

  vakro::settings::Settings chosen = vakro::settings::default_settings();
  vakro::model::RepositoryConfig repository{};
  repository.id = many.id;
  repository.url = server.url("/many.json");
  repository.public_key = many.public_key;
  chosen.vakro.repositories.push_back(std::move(repository));
  vakro::settings::PersistedState state;
  vakro::settings::save_settings_value(state, chosen);
  const fs::path folder =
      home / "config" / vakro::catalog::product_app_id(vakro::catalog::builtin_brand().launcher);
  fs::create_directories(folder);
  std::ofstream(folder / std::string(vakro::settings::kPersistedStateFileName)) << state.format();

  Child launcher;
  spawn(launcher, launcher_path, {}, home, "en", Output::Error, kCheckLogFilter,
        {"SSL_CERT_FILE=" + server.ca_file().string()});
  if (!launcher.wait_for_line(kCheckFinished, 120s)) return false;
  std::error_code error;
  for (const auto& file : fs::recursive_directory_iterator(home, error)) {
    if (file.path().filename() == "repository.json" && file.file_size(error) > 100'000) return true;
  }
  return false;
}

struct CatalogueStart {
  double first_frame_ms = 0;
  double in_force_ms = 0;  // the update check's end: the catalogue in force, its rows made
  double rss_mb = 0;       // a second after
};

std::optional<CatalogueStart> start_to_the_catalogue(const std::string& launcher_path,
                                                     const std::optional<fs::path>& seed) {
  vakro::test_support::TemporaryFolder home;
  if (seed) fs::copy(*seed, home.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  Child launcher;
  CatalogueStart start;
  const auto began = Clock::now();
  spawn(launcher, launcher_path, {}, home.path(), "en", Output::Error, kCheckLogFilter);
  if (!launcher.wait_for_line(kLauncherFirstFrame, 30s, true)) return std::nullopt;
  start.first_frame_ms = ms_since(began);
  if (!launcher.wait_for_line(kCheckFinished, 120s)) return std::nullopt;
  start.in_force_ms = ms_since(began);
  std::this_thread::sleep_for(1s);
  start.rss_mb = rss_mb(launcher.pid);
  return start;
}

}  // namespace

int main(int argc, char** argv) {
  int minutes = 3;
  int rounds = 5;
  bool start_only = false;
  std::string launcher_path = VAKRO_LAUNCHER_PATH;
  std::string against_path;
  bool warm_shaders = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--minutes=")) minutes = std::max(1, std::stoi(std::string(arg.substr(10))));
    if (arg.starts_with("--rounds=")) rounds = std::max(1, std::stoi(std::string(arg.substr(9))));
    if (arg.starts_with("--launcher=")) launcher_path = std::string(arg.substr(11));
    if (arg.starts_with("--against=")) against_path = std::string(arg.substr(10));
    if (arg == "--warm-shaders") warm_shaders = true;
    if (arg == "--start-only") {
      only = "start";
      start_only = true;
    }
    if (arg.starts_with("--only=")) only = std::string(arg.substr(7));
  }
  const bool starts = only.empty() || only == "start";
  const bool hiding = only.empty() || only == "hidden";
  const bool catalogue = only.empty() || only == "catalogue";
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

  vakro::test_support::TemporaryFolder seed;
  if (catalogue && !cache_the_largest_repository(seed.path(), launcher_path)) {
    std::fprintf(stderr, "the launcher did not cache the repository of %zu products\n",
                 vakro::feed::kMaxRepositoryProducts);
    return 1;
  }

  // The children take this environment, less their home: without the
  // shared cache each start finds an empty one in its fresh home.
  vakro::test_support::TemporaryFolder shader_cache;
  ::unsetenv("MESA_SHADER_CACHE_DIR");
  ::unsetenv("MESA_GLSL_CACHE_DIR");
  if (warm_shaders && starts) {
    ::setenv("MESA_SHADER_CACHE_DIR", shader_cache.path().c_str(), 1);
    const auto fill = [&](const std::string& program, std::vector<std::string> args, std::string_view locale,
                          Output read, std::string_view line) {
      vakro::test_support::TemporaryFolder home;
      Child child;
      spawn(child, program, std::move(args), home.path(), locale, read);
      return child.wait_for_line(line, 30s);
    };
    bool filled = fill(VAKRO_BARE_WINDOW_PATH, {"--text"}, "en", Output::Standard, "frame") &&
                  fill(launcher_path, {}, "en", Output::Error, kLauncherFirstContent) &&
                  fill(launcher_path, {}, "zh_CN", Output::Error, kLauncherFirstContent);
    if (!against_path.empty())
      filled = filled && fill(against_path, {}, "en", Output::Error, kLauncherFirstContent);
    if (!filled) {
      std::fprintf(stderr, "the shader cache could not be filled\n");
      return 1;
    }
  }

  std::vector<double> bare_start, bare_text_start, english_start, chinese_start;
  std::vector<double> english_content, chinese_content, against_start, against_content;
  std::vector<double> bare_rss, bare_text_rss, english_rss, chinese_rss, against_rss;
  std::vector<double> hidden_wakeups, idle_wakeups;
  std::vector<double> builtin_frame, builtin_in_force, builtin_rss, cached_frame, cached_in_force, cached_rss;
  enum class Side { Bare, BareText, English, Chinese, Against };
  std::vector<Side> sides{Side::Bare, Side::BareText, Side::English, Side::Chinese};
  if (!against_path.empty()) sides.push_back(Side::Against);
  for (int round = 0; round < rounds; ++round) {
    for (const Side side : sides) {
      if (!starts) break;
      vakro::test_support::TemporaryFolder home;
      Child child;
      const auto began = Clock::now();
      if (side == Side::Bare || side == Side::BareText) {
        std::vector<std::string> args;
        if (side == Side::BareText) args.push_back("--text");
        spawn(child, VAKRO_BARE_WINDOW_PATH, std::move(args), home.path(), "en", Output::Standard);
        if (!child.wait_for_line("frame", 30s)) return 1;
        (side == Side::Bare ? bare_start : bare_text_start).push_back(ms_since(began));
        std::this_thread::sleep_for(1s);
        (side == Side::Bare ? bare_rss : bare_text_rss).push_back(rss_mb(child.pid));
        continue;
      }
      const bool chinese = side == Side::Chinese;
      const bool against = side == Side::Against;
      spawn(child, against ? against_path : launcher_path, {}, home.path(), chinese ? "zh_CN" : "en",
            Output::Error);
      if (!child.wait_for_line(kLauncherFirstFrame, 30s, true)) {
        std::fprintf(stderr, "the launcher showed no frame\n");
        return 1;
      }
      (against ? against_start : chinese ? chinese_start : english_start).push_back(ms_since(began));
      if (!child.wait_for_line(kLauncherFirstContent, 30s)) {
        std::fprintf(stderr, "the launcher drew no content\n");
        return 1;
      }
      (against ? against_content : chinese ? chinese_content : english_content).push_back(ms_since(began));
      std::this_thread::sleep_for(1s);
      (against ? against_rss : chinese ? chinese_rss : english_rss).push_back(rss_mb(child.pid));
      if (against) continue;
      if (!chinese && !start_only)
        idle_wakeups.push_back(wakeups_a_minute(child.pid, minutes, "open and idle"));
    }
    std::rotate(sides.begin(), sides.begin() + 1, sides.end());
    // The built-in catalogue and the cached one of the most products, in
    // turn first from round to round.
    for (const bool cached : {round % 2 == 1, round % 2 == 0}) {
      if (!catalogue) break;
      const auto start =
          start_to_the_catalogue(launcher_path, cached ? std::optional(seed.path()) : std::nullopt);
      if (!start) {
        std::fprintf(stderr, "the launcher ended no update check\n");
        return 1;
      }
      (cached ? cached_frame : builtin_frame).push_back(start->first_frame_ms);
      (cached ? cached_in_force : builtin_in_force).push_back(start->in_force_ms);
      (cached ? cached_rss : builtin_rss).push_back(start->rss_mb);
    }
    if (hiding) {
      vakro::test_support::TemporaryFolder home;
      Child hidden;
      const int layouts = watcher.layout_updates();
      spawn(hidden, launcher_path, {"--hidden"}, home.path(), "en", Output::Error);
      if (!watcher.wait_for([&] { return watcher.layout_updates() > layouts; }, 30s)) return 1;
      hidden_wakeups.push_back(wakeups_a_minute(hidden.pid, minutes, "hidden in the tray"));
    }
    if (starts) {
      // Each round's own figures, to see the spread the medians hide.
      std::fprintf(
          stderr,
          "round %d: bare %.0f, with text %.0f; English %.0f, content %.0f; Chinese %.0f, content %.0f",
          round + 1, bare_start.back(), bare_text_start.back(), english_start.back(), english_content.back(),
          chinese_start.back(), chinese_content.back());
      if (!against_path.empty())
        std::fprintf(stderr, "; the other build %.0f, content %.0f", against_start.back(),
                     against_content.back());
      std::fprintf(stderr, " ms; RSS bare %.1f, with text %.1f, English %.1f, Chinese %.1f", bare_rss.back(),
                   bare_text_rss.back(), english_rss.back(), chinese_rss.back());
      if (!against_path.empty()) std::fprintf(stderr, ", the other build %.1f", against_rss.back());
      std::fprintf(stderr, " MB\n");
    } else {
      std::fprintf(stderr, "round %d done\n", round + 1);
    }
  }
  if (starts) {
    const double bare = median(bare_start), english = median(english_start), chinese = median(chinese_start);
    std::printf(
        "start to the first swapped frame: bare window %.0f ms; launcher in English %.0f ms (%.2f x the "
        "bare window, goal <= 1.3), in Chinese %.0f ms (%.2f x English, goal <= 1.3)\n",
        bare, english, english / bare, chinese, chinese / english);
    const double english_drawn = median(english_content), chinese_drawn = median(chinese_content),
                 bare_text = median(bare_text_start);
    std::printf(
        "start to the first frame that draws content: launcher in English %.0f ms (%.2f x the bare "
        "window's first swap, goal <= 1.5), in Chinese %.0f ms (%.2f x English); the bare window's "
        "first frame with a line of text %.0f ms (%.2f x its empty one; the launcher in English %.2f x "
        "it)\n",
        english_drawn, english_drawn / bare, chinese_drawn, chinese_drawn / english_drawn, bare_text,
        bare_text / bare, english_drawn / bare_text);
    const double bare_mb = median(bare_rss), bare_text_mb = median(bare_text_rss),
                 english_mb = median(english_rss), chinese_mb = median(chinese_rss);
    if (!against_path.empty()) {
      const double other_start = median(against_start), other_drawn = median(against_content),
                   other_mb = median(against_rss);
      std::printf(
          "the other build in English (%s): first swapped frame %.0f ms (%.2f x the bare window), first "
          "frame that draws content %.0f ms (%.2f x the bare window's first swap, %.2f x this build's), "
          "RSS %.1f MB (%.2f x the bare window drawing text)\n",
          against_path.c_str(), other_start, other_start / bare, other_drawn, other_drawn / bare,
          other_drawn / english_drawn, other_mb, other_mb / bare_text_mb);
    }
    std::printf(
        "RSS with the window open: bare window %.1f MB, drawing a line of text %.1f MB; launcher in "
        "English %.1f MB (%.2f x the bare window drawing text, goal <= 1.3; %.2f x the empty one), in "
        "Chinese %.1f MB (%.2f x English, goal <= 1.3)\n",
        bare_mb, bare_text_mb, english_mb, english_mb / bare_text_mb, english_mb / bare_mb, chinese_mb,
        chinese_mb / english_mb);
    if (!start_only)
      std::printf(
          "wake-ups a minute over all threads, %d min: open and idle %.1f (no repaint without input "
          "or a timer)\n",
          minutes, median(idle_wakeups));
  }
  if (hiding) {
    std::printf("wake-ups a minute over all threads, %d min: hidden in the tray %.1f (goal <= 2)\n", minutes,
                median(hidden_wakeups));
  }
  if (catalogue) {
    std::printf(
        "the catalogue of %zu products cached against the built-in one (English, medians of %d rounds):\n"
        "  start to the first swapped frame: %.0f ms against %.0f ms (%.2f x)\n"
        "  start to the update check's end, the catalogue in force: %.0f ms against %.0f ms (%.2f x)\n"
        "  RSS a second after: %.1f MB against %.1f MB (+%.1f MB)\n",
        vakro::catalog::kMaxCatalogProducts, rounds, median(cached_frame), median(builtin_frame),
        median(cached_frame) / median(builtin_frame), median(cached_in_force), median(builtin_in_force),
        median(cached_in_force) / median(builtin_in_force), median(cached_rss), median(builtin_rss),
        median(cached_rss) - median(builtin_rss));
  }
  return 0;
}
