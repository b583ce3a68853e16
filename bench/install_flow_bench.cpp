// A timed tool, not a Google Benchmark: from the end of a download to the
// installer's start. A downloaded file of 1 GiB ("--mib=N" for N MiB) goes
// through what the signed road does with it before Windows Installer runs:
// the channel's check of the digest the download computed as it wrote the
// file, then the verified-artifact flow: the history read and written
// back, the installer copied for rollback in one pass that hashes the copy
// as it is written, and the installer run's own check of the file. The
// clock stops when the run starts its first program (the package's
// identity query); the file is no package, so the run ends there, and the
// unfinished copy is dropped outside the timing. The copy's flush is not on
// this road: it overlaps the installer's run. After the download the road
// reads the file twice, so the target is at most 1.9 x one `openssl dgst
// -sha256` of the same file, the two timed in turn in each round, every
// other round with openssl first. Each read's cost is shown apart: the
// first from the start to the Installing stage (the channel's check, the
// history written back, the keeping pass), the second from there to the
// run's start (the check right before the run). Medians of five rounds
// ("--rounds=N" for more).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "feed/digest.h"
#include "install/install_entry.h"
#include "install/rollback_history.h"
#include "net/download.h"
#include "net/file_digest.h"
#include "platform/descriptor_digest.h"
#include "platform/environment.h"
#include "platform/file_registry.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace vakro;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

void write_random(const fs::path& path, std::uint64_t size) {
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> block(1 << 16);
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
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

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mib = 1024;
  int rounds = 5;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument.starts_with("--mib=")) mib = std::stoull(std::string(argument.substr(6)));
    if (argument.starts_with("--rounds=")) rounds = std::max(1, std::stoi(std::string(argument.substr(9))));
  }
  const fs::path root = fs::temp_directory_path() / fmt::format("vakro-install-flow-{}", ::getpid());
  fs::create_directories(root / "downloads");
  const fs::path file = root / "downloads" / "photo-1.0.0.msi";
  write_random(file, mib * 1024 * 1024);
  const auto digest = platform::file_sha256(file);
  if (!digest) return 1;

  catalog::KnownProduct product;
  product.id = "daduded";
  product.display_name = "Vakro Photo";
  const catalog::Asset asset{.name = file.filename().string(),
                             .size = fs::file_size(file),
                             .url = "https://x.example/a.msi",
                             .sha256 = *digest};
  catalog::Release release;
  release.tag = "1.0.0";
  release.assets = {asset};
  feed::ChannelEntry entry;
  entry.artifact_sha256 = *digest;
  entry.size = asset.size;
  // What the download computed over the bytes it wrote.
  const net::DownloadDigest written{.sha256 = *digest, .size = asset.size};
  platform::FileRegistry registry(root / "registry");
  install::InstallerSetup setup;
  setup.managed = {.registry = &registry};
  // The first child program of the run looks the environment up as it starts.
  std::optional<Clock::time_point> run_started;
  const platform::EnvironmentLookup environment = setup.msi.child.environment;
  setup.msi.child.environment = [&](std::string_view name) {
    if (!run_started) run_started = Clock::now();
    return environment(name);
  };

  std::vector<double> flow;
  std::vector<double> keeping;
  std::vector<double> check;
  std::vector<double> openssl;
  // The flow of one round; false when it did not stop where it should.
  const auto run_flow = [&](int round) {
    const store::UserDirs dirs = store::user_dirs_for(root / fmt::format("home-{}", round));
    const backend::JobControl control{net::kTransferGoOn};
    run_started.reset();
    std::optional<Clock::time_point> kept;
    const Clock::time_point start = Clock::now();
    if (!net::verify_download_digest(entry, written)) return false;  // the channel's check of the download
    const auto installed = install::install_verified_artifact(
        product, release, asset, model::PackageKind::Msi, file, std::nullopt, std::nullopt, dirs, control,
        [&](const backend::InstallProgress& stage) {
          if (std::holds_alternative<backend::progress::Installing>(stage) && !kept) kept = Clock::now();
        },
        setup);
    if (installed || !run_started || !kept) return false;
    flow.push_back(std::chrono::duration<double>(*run_started - start).count());
    keeping.push_back(std::chrono::duration<double>(*kept - start).count());
    check.push_back(std::chrono::duration<double>(*run_started - *kept).count());
    if (round == 0) fmt::print("stopped at: {}\n", installed.error());
    return true;
  };
  const auto run_openssl = [&] {
    const Clock::time_point hashed = Clock::now();
    if (std::system(fmt::format("openssl dgst -sha256 '{}' > /dev/null", file.string()).c_str()) != 0)
      return false;
    openssl.push_back(seconds_since(hashed));
    return true;
  };
  // The sides alternate: every other round reads with openssl first.
  for (int round = 0; round < rounds; ++round) {
    const bool ran = round % 2 == 0 ? run_flow(round) && run_openssl() : run_openssl() && run_flow(round);
    if (!ran) return 1;
  }
  fs::remove_all(root);

  const double flow_s = median(flow);
  const double openssl_s = median(openssl);
  const double keeping_s = median(keeping);
  const double check_s = median(check);
  fmt::print("file:                               {} MiB, medians of {} rounds\n", mib, flow.size());
  fmt::print("rounds (flow / openssl):            {}\n", [&] {
    std::string line;
    for (std::size_t index = 0; index < flow.size(); ++index)
      line += fmt::format("{}{:.2f}/{:.2f}", index == 0 ? "" : "  ", flow[index], openssl[index]);
    return line;
  }());
  fmt::print("end of download to installer start: {:.3f} s  ({:.2f} x openssl)\n", flow_s,
             flow_s / openssl_s);
  fmt::print("  read 1, keeping (copy hashed):    {:.3f} s  ({:.2f} x openssl)\n", keeping_s,
             keeping_s / openssl_s);
  fmt::print("  read 2, check before the run:     {:.3f} s  ({:.2f} x openssl)\n", check_s,
             check_s / openssl_s);
  fmt::print("openssl dgst -sha256 (one read):     {:.3f} s\n", openssl_s);
  fmt::print("target 1.9 x one read:               {:.3f} s  ({:.2f} of it used)\n", 1.9 * openssl_s,
             flow_s / (1.9 * openssl_s));
  return 0;
}
