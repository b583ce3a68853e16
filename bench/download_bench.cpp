// Downloads and verifies a 1 GiB file from the local HTTPS test server and
// compares the throughput with `curl -o` on the same file from the same
// server, and `file_sha256` with `openssl dgst -sha256` on the same file.
// A timed tool rather than a Google Benchmark: each figure is one long
// transfer. Arguments of the benchmark runner are ignored; "--mib=N" sets a
// smaller size for a quick look.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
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
constexpr int kRounds = 3;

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

// Runs a program with its output discarded; its time in seconds, or none
// when it cannot run or fails.
std::optional<double> run_timed(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const SteadyClock::time_point start = SteadyClock::now();
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return seconds_since(start);
}

// The best time of each measurement over the rounds; none for a tool that
// did not run.
struct BestTimes {
  std::optional<double> hash, openssl, curl, curl_checked, transfer, verified;
};

void keep_best(std::optional<double>& best, std::optional<double> seconds) {
  if (seconds) best = std::min(best.value_or(*seconds), *seconds);
}

struct Setup {
  std::filesystem::path source;
  std::filesystem::path curl_target;
  std::filesystem::path target;
  std::uint64_t size = 0;
  std::string url{};
  std::filesystem::path ca_file{};
};

void time_curl(const Setup& setup, BestTimes& best) {
  std::filesystem::remove(setup.curl_target);
  const auto curl = run_timed({"curl", "-sS", "--fail", "--cacert", setup.ca_file.string(), "-o",
                               setup.curl_target.string(), setup.url});
  keep_best(best.curl, curl);
  // The durability and check of a verified download: flushed to disk, then hashed.
  const auto sync = run_timed({"sync", setup.curl_target.string()});
  const auto check = run_timed({"openssl", "dgst", "-sha256", setup.curl_target.string()});
  if (curl && sync && check) keep_best(best.curl_checked, *curl + *sync + *check);
}

// False when the download failed.
bool time_download(const vakro::net::HttpAgents& agents, const Setup& setup, const std::string& sha256,
                   BestTimes& best) {
  std::filesystem::remove(setup.target);
  const std::atomic<std::uint8_t> control = vakro::net::kTransferGoOn;
  std::optional<double> transfer;
  const SteadyClock::time_point start = SteadyClock::now();
  const vakro::net::ProgressCallback progress = [&](const vakro::net::TransferProgress& report) {
    if (report.bytes == setup.size) transfer = seconds_since(start);
  };
  const auto done =
      vakro::net::download_resumable(agents, setup.url, setup.target, setup.size, sha256, control, progress);
  if (!done) {
    std::fprintf(stderr, "download failed: %s\n", done.error().c_str());
    return false;
  }
  keep_best(best.verified, seconds_since(start));
  keep_best(best.transfer, transfer);
  return true;
}

double mib_per_second(std::uint64_t bytes, double seconds) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds;
}

struct Comparison {
  std::string_view tool;
  std::optional<double> seconds;  // none when the tool did not run
};

// A throughput line, compared with the tools that ran.
void print_figure(std::string_view name, std::optional<double> seconds, std::uint64_t size,
                  std::initializer_list<Comparison> comparisons = {}) {
  if (!seconds) return fmt::print("{:<28} did not run\n", name);
  fmt::print("{:<28} {:8.1f} MiB/s", name, mib_per_second(size, *seconds));
  for (const Comparison& comparison : comparisons)
    if (comparison.seconds) fmt::print("  ({:.2f} x {})", *comparison.seconds / *seconds, comparison.tool);
  fmt::print("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t size = std::uint64_t{1} << 30;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]).starts_with("--mib=")) size = std::stoull(argv[i] + 6) << 20;

  const vakro::platform::testing::TemporaryFolder folder;
  Setup setup{.source = folder.path() / "source.bin",
              .curl_target = folder.path() / "curl.bin",
              .target = folder.path() / "downloads" / "file.bin",
              .size = size};
  write_source(setup.source, size);

  vakro::testing::HttpsTestServer server;
  server.script("/file.bin", {vakro::testing::Reply{.file = setup.source}});
  const vakro::testing::TrustedTestAuthority trust(server.ca_file());
  setup.url = server.url("/file.bin");
  setup.ca_file = server.ca_file();
  const vakro::platform::testing::MemoryRegistry registry;
  const vakro::net::HttpAgents agents = vakro::net::build_http_agents(
      {.environment = [](std::string_view) { return std::optional<std::string>(); },
       .registry = registry,
       .user_agent = std::string(vakro::catalog::kLauncherUserAgent),
       .signed_channel = true});

  BestTimes best;
  for (int round = 0; round < kRounds; ++round) {
    const SteadyClock::time_point start = SteadyClock::now();
    const auto digest = vakro::platform::file_sha256(setup.source);
    if (!digest) {
      fmt::print(stderr, "couldn't read {} ({})\n", setup.source.string(), digest.error().message());
      return 1;
    }
    keep_best(best.hash, seconds_since(start));
    keep_best(best.openssl, run_timed({"openssl", "dgst", "-sha256", setup.source.string()}));
    time_curl(setup, best);
    if (!time_download(agents, setup, *digest, best)) return 1;
  }

  fmt::print("{} MiB over HTTPS on 127.0.0.1, best of {} rounds\n", size >> 20, kRounds);
  print_figure("curl -o", best.curl, size);
  print_figure("curl -o, sync, openssl dgst", best.curl_checked, size);
  print_figure("download_resumable transfer", best.transfer, size, {{"curl", best.curl}});
  print_figure("download_resumable verified", best.verified, size,
               {{"curl", best.curl}, {"curl, sync, openssl", best.curl_checked}});
  print_figure("openssl dgst -sha256", best.openssl, size);
  print_figure("file_sha256", best.hash, size, {{"openssl", best.openssl}});
  return 0;
}
