// Downloads, verifies and flushes a 1 GiB file from the local HTTPS test
// server, side by side with curl on the same file from the same server:
//   curl -o /dev/null   the transfer alone: the limit; the target is at
//                       least 0.8 x its throughput
//   curl -o FILE        the transfer written to a file, not flushed
// and beside them what each stage of the download costs alone on the same
// bytes, so that a slow round shows which stage held it back:
//   receive             curl -o /dev/null
//   hash                openssl dgst -sha256 of the file (in the page cache)
//   write and flush     dd of the file (in the page cache) to a new file,
//                       flushed to the disk (conv=fsync)
// The download runs in a process of its own (this program started again
// with "--download", which does the download and nothing else), as curl
// does, so the times of both are those of whole processes and leave out the
// server, which runs here. The sides alternate: every other round runs them
// in the reverse order. Each figure is the median of the rounds; the ratios
// are also given round by round and as the median of the rounds' own
// ratios, which a load that changes from round to round disturbs less. A
// timed tool rather than a Google Benchmark: each figure is one long
// transfer. Arguments of the benchmark runner are ignored; "--mib=N" sets
// another size, "--rounds=N" the rounds (5).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/launcher_identity.h"
#include "net/download.h"
#include "platform/descriptor_digest.h"
#include "platform/system_fakes.h"
#include "support/https_test_server.h"

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr std::string_view kDownloadMode = "--download";

double seconds_since(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Pseudo-random bytes, so nothing on the way can compress them.
void write_source(const std::filesystem::path& path, std::uint64_t size) {
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> block(1 << 17);
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (std::uint64_t written = 0; written < size;) {
    for (std::uint64_t& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    const std::uint64_t bytes = std::min<std::uint64_t>(size - written, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(bytes));
    written += bytes;
  }
}

struct Run {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system time of the process
};

double cpu_seconds(const rusage& usage) {
  const auto of = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
  return of(usage.ru_utime) + of(usage.ru_stime);
}

// Runs a program with its errors discarded and its output to `output`; none
// when it cannot run or fails.
std::optional<Run> run_timed(std::vector<std::string> arguments,
                             const std::filesystem::path& output = "/dev/null") {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const SteadyClock::time_point start = SteadyClock::now();
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return Run{.seconds = seconds_since(start), .cpu_seconds = cpu_seconds(usage)};
}

// The runs of one measurement over the rounds.
class Runs {
 public:
  void add(std::optional<Run> run) {
    if (run) runs_.push_back(*run);
  }
  // The median of each time; none when the tool never ran.
  [[nodiscard]] std::optional<Run> median() const {
    if (runs_.empty()) return std::nullopt;
    return Run{.seconds = middle(&Run::seconds), .cpu_seconds = middle(&Run::cpu_seconds)};
  }

 private:
  [[nodiscard]] double middle(double Run::*field) const {
    std::vector<double> values;
    for (const Run& run : runs_) values.push_back(run.*field);
    std::ranges::sort(values);
    const std::size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
  }

  std::vector<Run> runs_;
};

struct Measurements {
  Runs curl_null, curl_file, transfer, verified, hash, write;
  // Each round's own ratios of throughputs.
  std::vector<double> verified_to_curl_null, curl_file_to_curl_null, verified_to_slowest_stage;
};

double median_of(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t half = values.size() / 2;
  return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

struct Setup {
  std::filesystem::path program;
  std::filesystem::path source;
  std::filesystem::path curl_target;
  std::filesystem::path target;
  std::filesystem::path report;
  std::uint64_t size = 0;
  std::string sha256{};
  std::string url{};
  std::filesystem::path ca_file{};
};

std::vector<std::string> curl_to(const Setup& setup, const std::filesystem::path& output) {
  return {"curl", "-sS", "--fail", "--cacert", setup.ca_file.string(), setup.url, "-o", output.string()};
}

// The file is deleted at once, so that the disk does not write it while
// the next step runs.
std::optional<Run> time_curl_to_file(const Setup& setup) {
  std::filesystem::remove(setup.curl_target);
  const auto run = run_timed(curl_to(setup, setup.curl_target));
  std::filesystem::remove(setup.curl_target);
  return run;
}

// The write stage alone: the file, read from the page cache, written anew
// and flushed.
std::optional<Run> time_write_and_flush(const Setup& setup) {
  std::filesystem::remove(setup.curl_target);
  const auto run = run_timed({"dd", "if=" + setup.source.string(), "of=" + setup.curl_target.string(),
                              "bs=1M", "conv=fsync", "status=none"});
  std::filesystem::remove(setup.curl_target);
  return run;
}

// None when the download failed.
std::optional<Run> time_download(const Setup& setup, Measurements& measured) {
  std::filesystem::remove(setup.target);
  const auto run = run_timed({setup.program.string(), std::string(kDownloadMode), setup.url,
                              setup.target.string(), std::to_string(setup.size), setup.sha256},
                             setup.report);
  std::filesystem::remove(setup.target);
  if (!run) {
    std::fprintf(stderr, "the download failed\n");
    return std::nullopt;
  }
  double transfer = 0;
  if (std::ifstream(setup.report) >> transfer) measured.transfer.add(Run{.seconds = transfer});
  return run;
}

// The download in a process of its own: prints the seconds until the last
// byte arrived; the exit status tells whether it was verified.
int download_here(char** argv) {
  const std::string url = argv[2];
  const std::filesystem::path target = argv[3];
  const std::uint64_t size = std::stoull(argv[4]);
  const std::string sha256 = argv[5];
  const vakro::platform::testing::MemoryRegistry registry;
  const vakro::net::HttpAgents agents = vakro::net::build_http_agents(
      {.environment = [](std::string_view) { return std::optional<std::string>(); },
       .registry = registry,
       .user_agent = std::string(vakro::catalog::kLauncherUserAgent),
       .signed_channel = true});
  const std::atomic<std::uint8_t> control = vakro::net::kTransferGoOn;
  std::optional<double> transfer;
  const SteadyClock::time_point start = SteadyClock::now();
  const vakro::net::ProgressCallback progress = [&](const vakro::net::TransferProgress& report) {
    if (report.bytes == size && !transfer) transfer = seconds_since(start);
  };
  const auto done = vakro::net::download_resumable(agents, url, target, size, sha256, control, progress);
  if (!done) return 1;
  fmt::print("{}\n", transfer.value_or(seconds_since(start)));
  return 0;
}

double mib_per_second(std::uint64_t bytes, double seconds) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds;
}

struct Comparison {
  std::string_view tool;
  std::optional<Run> run;  // none when the tool did not run
};

// A throughput line with the CPU time per GiB when `with_cpu`, compared in
// throughput with the tools that ran.
void print_figure(std::string_view name, std::optional<Run> run, std::uint64_t size, bool with_cpu,
                  std::initializer_list<Comparison> speed = {}) {
  if (!run) return fmt::print("{:<30} did not run\n", name);
  const double gib = static_cast<double>(size) / (1024.0 * 1024.0 * 1024.0);
  fmt::print("{:<30} {:8.1f} MiB/s  {:6.3f} s", name, mib_per_second(size, run->seconds), run->seconds);
  if (with_cpu) fmt::print("  {:5.2f} CPU s/GiB", run->cpu_seconds / gib);
  for (const Comparison& other : speed)
    if (other.run) fmt::print("  ({:.2f} x {})", other.run->seconds / run->seconds, other.tool);
  fmt::print("\n");
}

void print_ratios(std::string_view name, const std::vector<double>& ratios, std::string_view goal = {}) {
  if (ratios.empty()) return;
  std::string each;
  for (const double ratio : ratios) each += fmt::format(" {:.2f}", ratio);
  fmt::print("{} by round:{}  median {:.2f}{}\n", name, each, median_of(ratios), goal);
}

double load_average() {
  double load = 0;
  return ::getloadavg(&load, 1) == 1 ? load : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && argv[1] == kDownloadMode) return download_here(argv);
  std::uint64_t size = std::uint64_t{1024} << 20;
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).starts_with("--mib=")) size = std::stoull(argv[i] + 6) << 20;
    if (std::string_view(argv[i]).starts_with("--rounds=")) rounds = std::max(1, std::stoi(argv[i] + 9));
  }

  const vakro::platform::testing::TemporaryFolder folder;
  Setup setup{.program = std::filesystem::read_symlink("/proc/self/exe"),
              .source = folder.path() / "source.bin",
              .curl_target = folder.path() / "curl.bin",
              .target = folder.path() / "downloads" / "file.bin",
              .report = folder.path() / "report.txt",
              .size = size};
  write_source(setup.source, size);
  // On the disk before the first round, whose writes it would slow.
  (void)run_timed({"sync", setup.source.string()});
  const auto digest = vakro::platform::file_sha256(setup.source);
  if (!digest) {
    fmt::print(stderr, "couldn't read {} ({})\n", setup.source.string(), digest.error().message());
    return 1;
  }
  setup.sha256 = *digest;

  vakro::testing::HttpsTestServer server;
  server.script("/file.bin", {vakro::testing::Reply{.file = setup.source}});
  const vakro::testing::TrustedTestAuthority trust(server.ca_file());
  setup.url = server.url("/file.bin");
  setup.ca_file = server.ca_file();

  const double load_before = load_average();
  Measurements measured;
  for (int round = 0; round < rounds; ++round) {
    std::optional<Run> curl_null, curl_file, verified, hash, write;
    bool downloaded = true;
    const std::function<void()> steps[] = {
        [&] { curl_null = run_timed(curl_to(setup, "/dev/null")); },
        [&] { downloaded = (verified = time_download(setup, measured)).has_value(); },
        [&] { curl_file = time_curl_to_file(setup); },
        [&] {
          hash = run_timed({"openssl", "dgst", "-sha256", setup.source.string()});
        },
        [&] { write = time_write_and_flush(setup); },
    };
    if (round % 2 == 0) {
      for (const auto& step : steps) step();
    } else {
      for (auto step = std::rbegin(steps); step != std::rend(steps); ++step) (*step)();
    }
    if (!downloaded) return 1;
    measured.curl_null.add(curl_null);
    measured.curl_file.add(curl_file);
    measured.verified.add(verified);
    measured.hash.add(hash);
    measured.write.add(write);
    if (curl_null) measured.verified_to_curl_null.push_back(curl_null->seconds / verified->seconds);
    if (curl_null && curl_file)
      measured.curl_file_to_curl_null.push_back(curl_null->seconds / curl_file->seconds);
    if (curl_null && hash && write)
      measured.verified_to_slowest_stage.push_back(
          std::max({curl_null->seconds, hash->seconds, write->seconds}) / verified->seconds);
  }

  const auto curl_null = measured.curl_null.median();
  fmt::print(
      "{} MiB over HTTPS on 127.0.0.1, medians of {} rounds, sides alternating (load average {:.1f} "
      "before, {:.1f} after)\n",
      size >> 20, rounds, load_before, load_average());
  print_figure("curl -o /dev/null", curl_null, size, true);
  print_figure("curl -o FILE", measured.curl_file.median(), size, true, {{"curl -o /dev/null", curl_null}});
  print_figure("download_resumable transfer", measured.transfer.median(), size, false,
               {{"curl -o /dev/null", curl_null}});
  print_figure("download_resumable verified", measured.verified.median(), size, true,
               {{"curl -o /dev/null", curl_null}});
  print_ratios("verified / curl -o /dev/null", measured.verified_to_curl_null, " (target 0.80)");
  print_ratios("curl -o FILE / curl -o /dev/null", measured.curl_file_to_curl_null);
  fmt::print("stage costs, each alone on the same bytes:\n");
  print_figure("  receive: curl -o /dev/null", curl_null, size, true);
  print_figure("  hash: openssl dgst -sha256", measured.hash.median(), size, true);
  print_figure("  write and flush: dd", measured.write.median(), size, true);
  print_ratios("verified / its slowest stage", measured.verified_to_slowest_stage);
  return 0;
}
