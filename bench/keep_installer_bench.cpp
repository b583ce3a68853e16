// Keeping a verified 1 GiB installer for rollback (the copy hashed as it is
// written, in one read, then the copy flushed to the disk) and
// verifying it alone, side by side with the tools on the same file in the
// same run:
//   cp                     the copy alone
//   openssl dgst -sha256   the hashing alone
// Goals: the keep takes at most 1.1 x (cp + two openssl runs); the
// verification reaches at least 0.95 x the throughput of openssl. Both
// sides are timed as whole processes: the keep and the verification each
// run in a process of their own (this program started again with "--keep"
// or "--verify", doing that and nothing else), as cp and openssl do. The
// sides alternate: every other round runs them in the reverse order. Each
// figure is the median of five rounds ("--rounds=N"), files in the page
// cache. A timed tool rather than a Google Benchmark: each figure is one
// long run. Arguments of the benchmark runner are ignored; "--mib=N" sets a
// smaller size for a quick look.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/rollback_history.h"
#include "platform/descriptor_digest.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
constexpr std::string_view kKeepMode = "--keep";
constexpr std::string_view kVerifyMode = "--verify";

double seconds_since(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Pseudo-random bytes, so nothing on the way can compress them.
void write_source(const fs::path& path, std::uint64_t size) {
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

// Seconds a tool took, its output discarded; none when it cannot run or fails.
std::optional<double> run_tool(std::vector<std::string> arguments) {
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
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return seconds_since(start);
}

class Runs {
 public:
  void add(std::optional<double> seconds) {
    if (seconds) runs_.push_back(*seconds);
  }
  [[nodiscard]] std::optional<double> median() const {
    if (runs_.empty()) return std::nullopt;
    std::vector<double> sorted = runs_;
    std::ranges::sort(sorted);
    return sorted[sorted.size() / 2];
  }

 private:
  std::vector<double> runs_;
};

void report(std::string_view what, const Runs& runs, double mib) {
  if (const auto median = runs.median()) {
    fmt::print("{:<34} {:8.3f} s {:9.0f} MiB/s\n", what, *median, mib / *median);
  } else {
    fmt::print("{:<34} did not run\n", what);
  }
}

// The keep or the verification in a process of its own; its exit status
// tells whether it succeeded.
int keep_or_verify_here(char** argv) {
  const std::string_view mode = argv[1];
  const fs::path source = argv[2];
  const vakro::catalog::Asset asset{.name = source.filename().string(),
                                    .size = std::stoull(argv[3]),
                                    .url = "https://example.test/download.msi",
                                    .sha256 = argv[4]};
  if (mode == kVerifyMode) return vakro::install::verify_saved_artifact(asset, source).has_value() ? 0 : 1;
  const vakro::store::UserDirs dirs{.data = argv[5], .cache = fs::path(argv[5]) / "cache"};
  return vakro::install::keep_verified_installer(dirs, "photo", asset, source).has_value() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && (argv[1] == kKeepMode || argv[1] == kVerifyMode)) return keep_or_verify_here(argv);
  std::uint64_t mib = 1024;
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with("--mib=")) mib = std::stoull(std::string(argument.substr(6)));
    if (argument.starts_with("--rounds=")) rounds = std::max(1, std::stoi(std::string(argument.substr(9))));
  }
  const std::string program = fs::read_symlink("/proc/self/exe").string();
  const fs::path folder = fs::temp_directory_path() / fmt::format("vakro-keep-bench-{}", ::getpid());
  fs::create_directories(folder);
  const fs::path source = folder / "download.msi";
  write_source(source, mib << 20);
  // On the disk before the first round, whose flush would wait for it.
  (void)run_tool({"sync", source.string()});
  const std::string size = std::to_string(mib << 20);
  const std::string sha256 = vakro::platform::file_sha256(source).value();

  Runs copy, digest, keep, verify;
  for (int round = 0; round < rounds; ++round) {
    const fs::path copied = folder / "copy.msi";
    const fs::path data = folder / fmt::format("data{}", round);
    const std::function<void()> steps[] = {
        [&] {
          copy.add(run_tool({"cp", source.string(), copied.string()}));
          fs::remove(copied);
        },
        [&] {
          digest.add(run_tool({"openssl", "dgst", "-sha256", source.string()}));
        },
        [&] {
          keep.add(run_tool({program, std::string(kKeepMode), source.string(), size, sha256, data.string()}));
          fs::remove_all(data);
        },
        [&] {
          verify.add(run_tool({program, std::string(kVerifyMode), source.string(), size, sha256}));
        },
    };
    if (round % 2 == 0) {
      for (const auto& step : steps) step();
    } else {
      for (auto step = std::rbegin(steps); step != std::rend(steps); ++step) (*step)();
    }
  }
  fs::remove_all(folder);

  const double total = static_cast<double>(mib);
  fmt::print("{} MiB, medians of {} rounds, sides alternating\n", mib, rounds);
  report("cp", copy, total);
  report("openssl dgst -sha256", digest, total);
  report("keep_verified_installer", keep, total);
  report("verify_saved_artifact", verify, total);
  if (copy.median() && digest.median() && keep.median() && verify.median()) {
    const double keep_ratio = *keep.median() / (*copy.median() + 2 * *digest.median());
    const double verify_ratio = *digest.median() / *verify.median();
    fmt::print("keep / (cp + 2 x openssl):         {:.2f} (goal at most 1.10)\n", keep_ratio);
    fmt::print("verify throughput / openssl's:     {:.2f} (goal at least 0.95)\n", verify_ratio);
  }
  return 0;
}
