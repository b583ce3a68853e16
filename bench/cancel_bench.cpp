// A timed tool, not a Google Benchmark: how soon a cancel ends the waits
// that honour it "within about 100 ms": a Windows Installer run waiting for
// the installer slot, a download in its back-off wait before the next try
// (the local HTTPS test server answering 503), a download while its body
// arrives (the cancel then also waits for the writer and deletes the
// partial file), and a job waiting for
// administrator approval while the prompt is open (the powershell.exe
// stand-in holding it). Each round cancels at another moment of the 100 ms
// tick; each figure runs from the cancel to the end of the wait, and the
// tool reports the median and the longest of the rounds. Goal: the longest
// under 150 ms. "--rounds=N" (default 20); the benchmark runner's own
// arguments are ignored.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "backend/worker_registry.h"
#include "catalog/launcher_identity.h"
#include "install/admin_approval.h"
#include "install/msiexec.h"
#include "net/download.h"
#include "net/partial_download.h"
#include "platform/environment.h"
#include "platform/system_fakes.h"
#include "platform/windows_environment.h"
#include "support/https_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace vakro;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr double kGoalMs = 150;

struct Figures {
  std::vector<double> ms;
  std::optional<std::string> failure;
};

// Runs `wait` on a thread of its own; `started` is called there once the
// wait has begun. Cancels it a random part of a tick later and gives the
// milliseconds from the cancel until `wait` returned.
std::optional<double> time_cancel(std::mt19937& random, backend::JobControl& control,
                                  const std::function<bool(const std::function<void()>& started)>& wait) {
  std::promise<void> began;
  std::atomic<bool> told{false};
  Clock::time_point ended;
  bool stopped = false;
  std::thread waiter([&] {
    stopped = wait([&] {
      if (!told.exchange(true)) began.set_value();
    });
    ended = Clock::now();
    if (!told.exchange(true)) began.set_value();
  });
  began.get_future().wait();
  std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution(0, 100'000)(random)));
  const Clock::time_point cancelled = Clock::now();
  control = net::kTransferCancel;
  waiter.join();
  if (!stopped) return std::nullopt;
  return Milliseconds(ended - cancelled).count();
}

Figures installer_slot(std::mt19937& random, int rounds) {
  Figures figures;
  for (int round = 0; round < rounds; ++round) {
    install::InstallerSlot slot;
    const backend::JobControl idle{net::kTransferGoOn};
    auto held = slot.take(idle, {}, backend::progress::Installing{});
    backend::JobControl control{net::kTransferGoOn};
    const auto took = time_cancel(random, control, [&](const std::function<void()>& started) {
      const auto taken = slot.take(
          control, [&](const backend::InstallProgress&) { started(); }, backend::progress::Installing{});
      return !taken && taken.error() == "cancelled";
    });
    if (!took) return {.ms = {}, .failure = "the wait for the slot did not end with \"cancelled\""};
    figures.ms.push_back(*took);
  }
  return figures;
}

// The launcher's own agents, with no proxy from the environment or the registry.
net::HttpAgents launcher_agents(const platform::testing::MemoryRegistry& registry) {
  return net::build_http_agents({.environment = [](std::string_view) { return std::optional<std::string>(); },
                                 .registry = registry,
                                 .user_agent = std::string(catalog::kLauncherUserAgent),
                                 .signed_channel = true});
}

Figures download_wait(std::mt19937& random, int rounds, const fs::path& folder) {
  testing::HttpsTestServer server;
  server.script("/x.msi", {testing::Reply{.status = 503}});
  const testing::TrustedTestAuthority trust(server.ca_file());
  const platform::testing::MemoryRegistry registry;
  const net::HttpAgents agents = launcher_agents(registry);
  Figures figures;
  for (int round = 0; round < rounds; ++round) {
    backend::JobControl control{net::kTransferGoOn};
    const auto took = time_cancel(random, control, [&](const std::function<void()>& started) {
      const net::ProgressCallback progress = [&](const net::TransferProgress& report) {
        if (report.stage == net::TransferStage::Reconnecting) started();
      };
      const auto done = net::download_resumable(agents, server.url("/x.msi"), folder / "x.msi", 1000,
                                                std::string(64, '0'), control, progress);
      return !done && done.error() == net::kCancelled;
    });
    if (!took) return {.ms = {}, .failure = "the download's wait did not end with \"cancelled\""};
    figures.ms.push_back(*took);
  }
  return figures;
}

// A download cancelled while its body arrives, so while its ring and its
// writer hold bytes: from the cancel to the partial file deleted. The file
// is sparse, so the server reads no disk.
Figures download_body(std::mt19937& random, int rounds, const fs::path& folder) {
  constexpr std::uint64_t kSize = std::uint64_t{256} << 20;
  const fs::path source = folder / "body.bin";
  { std::ofstream{source}; }
  fs::resize_file(source, kSize);
  testing::HttpsTestServer server;
  server.script("/body.msi", {testing::Reply{.file = source}});
  const testing::TrustedTestAuthority trust(server.ca_file());
  const platform::testing::MemoryRegistry registry;
  const net::HttpAgents agents = launcher_agents(registry);
  Figures figures;
  for (int round = 0; round < rounds; ++round) {
    backend::JobControl control{net::kTransferGoOn};
    const fs::path target = folder / "downloads" / "body.msi";
    const auto took = time_cancel(random, control, [&](const std::function<void()>& started) {
      const net::ProgressCallback progress = [&](const net::TransferProgress& report) {
        if (report.bytes > 0) started();
      };
      const auto done = net::download_resumable(agents, server.url("/body.msi"), target, kSize,
                                                std::string(64, '0'), control, progress);
      return !done && done.error() == net::kCancelled &&
             !fs::exists(net::partial_download_path(target, kSize));
    });
    if (!took)
      return {.ms = {}, .failure = "the download did not end with \"cancelled\" and its part deleted"};
    figures.ms.push_back(*took);
  }
  return figures;
}

Figures approval_wait(std::mt19937& random, int rounds, const fs::path& folder) {
  const fs::path scenario = folder / "scenario.txt";
  const fs::path release = folder / "scenario.txt.release";
  std::ofstream(scenario) << "approval: owner window\napproval: hold\n";
  ::setenv("VAKRO_STANDIN_SCENARIO", scenario.c_str(), 1);
  Figures figures;
  for (int round = 0; round < rounds; ++round) {
    fs::remove(release);
    backend::WorkerRegistry workers;
    backend::JobControl control{net::kTransferGoOn};
    const auto took = time_cancel(random, control, [&](const std::function<void()>& started) {
      const auto status = install::request_admin_approval(
          std::vector<std::string>{"/i", "C:\\none.msi", "/qn"}, backend::ElevationReason::AllUsersInstall,
          backend::progress::Installing{}, control,
          [&](const backend::InstallProgress& stage) {
            if (std::holds_alternative<backend::progress::AwaitingApproval>(stage)) started();
          },
          {.context = {.environment = platform::windows_environment(platform::process_environment()),
                       .workers = &workers}});
      return !status && status.error() == "Administrator approval was not given";
    });
    std::ofstream{release};  // the helper answers, finds the cancel and ends
    workers.drain();
    if (!took) return {.ms = {}, .failure = "the wait for approval did not end with \"not given\""};
    figures.ms.push_back(*took);
  }
  return figures;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 20;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--rounds=")) rounds = std::max(1, std::stoi(std::string(arg.substr(9))));
  }
  const fs::path folder = fs::temp_directory_path() / fmt::format("vakro-cancel-{}", ::getpid());
  fs::create_directories(folder);
  ::setenv("TMPDIR", folder.c_str(), 1);  // the approval's cancel files
  std::mt19937 random(7);

  bool met = true;
  const auto report = [&](std::string_view wait, const Figures& figures) {
    if (figures.failure) {
      fmt::print("{}: {}\n", wait, *figures.failure);
      met = false;
      return;
    }
    const double longest = *std::ranges::max_element(figures.ms);
    fmt::print("{}: median {:.1f} ms, longest {:.1f} ms of {} cancels (goal: under {:.0f} ms)\n", wait,
               median(figures.ms), longest, figures.ms.size(), kGoalMs);
    met = met && longest < kGoalMs;
  };
  report("installer slot", installer_slot(random, rounds));
  report("download back-off wait", download_wait(random, rounds, folder));
  report("download body", download_body(random, rounds, folder));
  report("administrator approval", approval_wait(random, rounds, folder));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return met ? 0 : 1;
}
