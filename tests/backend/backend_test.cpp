/*
 * Checks what a Backend does from construction to the delivery of its first events: the
 * architecture it reports, its clock, its folders, its state files and the order of its start-up
 * calls. The architecture tests feed native_architecture with scripted variables and need no
 * Backend; the others build one over the folders, clock and services of BackendTest. The
 * constructor starts a worker that runs beside it, so a test drains the workers before it relies
 * on the events or calls being complete.
 */
#include "backend/backend.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "base/log.h"
#include "platform/windows_environment.h"
#include "support/named_rows.h"

namespace vakro::backend {
namespace {

using namespace testing;
using rows::PrintTo;
using rows::row_name;

// A nullopt stands for an unset variable, which isn't the same as an empty one: an empty
// PROCESSOR_ARCHITEW6432 still decides and gives X64, although the other variable says ARM64.
struct ArchitectureRow {
  std::string_view name;
  std::optional<std::string> w6432;
  std::optional<std::string> architecture;
  model::PlatformArch arch;
};

class NativeArchitecture : public ::testing::TestWithParam<ArchitectureRow> {};

TEST_P(NativeArchitecture, ReadsW6432FirstAndArm64InAnyCase) {
  const ArchitectureRow& row = GetParam();
  const EnvironmentLookup environment = [&](std::string_view name) {
    return name == "PROCESSOR_ARCHITEW6432"   ? row.w6432
           : name == "PROCESSOR_ARCHITECTURE" ? row.architecture
                                              : std::nullopt;
  };
  EXPECT_EQ(native_architecture(environment),
            (PlatformBytes{.os = model::PlatformOs::Windows, .arch = row.arch}));
}

// PROCESSOR_ARCHITEW6432 wins whenever it holds readable text. The two bytes 0xFF 0xFE aren't
// valid UTF-8 and count as unset, so that row falls through to PROCESSOR_ARCHITECTURE and gives
// Arm64. With both unset the answer is X64.
INSTANTIATE_TEST_SUITE_P(
    Rows, NativeArchitecture,
    ::testing::Values(
        ArchitectureRow{"W6432Arm64", "ARM64", "x86", model::PlatformArch::Arm64},
        ArchitectureRow{"W6432Amd64WinsOverArm64", "AMD64", "ARM64", model::PlatformArch::X64},
        ArchitectureRow{"ArchitectureInLowerCase", std::nullopt, "arm64", model::PlatformArch::Arm64},
        ArchitectureRow{"W6432NotUtf8", std::string("\xff\xfe", 2), "ARM64", model::PlatformArch::Arm64},
        ArchitectureRow{"W6432EmptyStillCounts", "", "ARM64", model::PlatformArch::X64},
        ArchitectureRow{"BothUnset", std::nullopt, std::nullopt, model::PlatformArch::X64}),
    row_name<ArchitectureRow>);

// Linux sets neither variable; the Windows view answers from the processor.
TEST(WindowsEnvironmentArchitecture, ComesFromTheProcessorWhenUnset) {
  const auto unset = [](std::string_view) { return std::optional<std::string>(); };
  const auto on = [&](const char* processor) {
    return native_architecture(platform::windows_environment(unset, [=] {
      return platform::MachineFacts{std::nullopt, processor};
    }));
  };
  EXPECT_EQ(on("AMD64"), (PlatformBytes{.arch = model::PlatformArch::X64}));
  EXPECT_EQ(on("ARM64"), (PlatformBytes{.arch = model::PlatformArch::Arm64}));
  // Counts the reads of the machine facts. It stays at 0 because a variable that is set is passed
  // through as it is, and HOMEDRIVE, though unset, gets no answer from the processor either.
  int facts_read = 0;
  const auto view = platform::windows_environment(
      [](std::string_view name) -> std::optional<std::string> {
        if (name == "PROCESSOR_ARCHITECTURE") return "x86";
        if (name == "PATH") return "/bin";
        return std::nullopt;
      },
      [&] {
        ++facts_read;
        return platform::MachineFacts{};
      });
  EXPECT_EQ(view("PROCESSOR_ARCHITECTURE"), "x86");
  EXPECT_EQ(view("PATH"), "/bin");
  EXPECT_EQ(view("HOMEDRIVE"), std::nullopt);
  EXPECT_EQ(facts_read, 0);
  // Without a facts function the view reads the real machine, so the expected value is worked out
  // from the same reading and the test holds on either processor.
  EXPECT_EQ(native_architecture(platform::windows_environment(unset)),
            (PlatformBytes{.arch = platform::read_machine_facts().processor_architecture == "ARM64"
                                       ? model::PlatformArch::Arm64
                                       : model::PlatformArch::X64}));
}

class BackendStart : public BackendTest {};

TEST_F(BackendStart, TellsTheTimeInWholeSecondsNeverBefore1970) {
  // One day before 1970: the negative time is raised to 0 rather than handed on.
  clock.set_unix_seconds(-86'400);
  auto backend = std::make_unique<Backend>(options());
  EXPECT_EQ(backend->unix_now(), 0);
  clock.set_unix_seconds(1'700'000'000);
  EXPECT_EQ(backend->unix_now(), 1'700'000'000);

  // The system clock cuts the fraction off.
  using namespace std::chrono;
  // The fraction is dropped, not rounded: 0.9 seconds past 1'700'000'000 still gives
  // 1'700'000'000. Half a second before 1970 gives 0, where rounding down would give -1.
  const system_clock::time_point late = system_clock::time_point(seconds(1'700'000'000)) + milliseconds(900);
  EXPECT_EQ(platform::unix_seconds_at(late), 1'700'000'000);
  EXPECT_EQ(platform::unix_seconds_at(system_clock::time_point(-milliseconds(500))), 0);
}

TEST_F(BackendStart, WithoutAPerUserFolderKeepsFilesInAPrivateTemporaryFolder) {
  local_app_data.reset();
  log::Capture capture;
  auto backend = std::make_unique<Backend>(options());
  EXPECT_EQ(backend->dirs(), store::user_dirs_for(path("tmp/vezuzorari")));
  struct stat entry {};
  ASSERT_EQ(::stat(path("tmp/vezuzorari").c_str(), &entry), 0);
  // The mask keeps the set-id and sticky bits as well as the permissions, so only a folder with
  // exactly the owner's read, write and search rights passes.
  EXPECT_EQ(entry.st_mode & 07777, 0700u);
  EXPECT_TRUE(
      capture.contains(log::Level::Error, kLogTarget,
                       "no per-user data folder on this system; keeping files in the temporary folder"));
}

TEST_F(BackendStart, WithoutHttpsTheHandleStillWorks) {
  agents_failure = "no TLS library";
  log::Capture capture;
  auto backend = std::make_unique<Backend>(options());
  EXPECT_TRUE(capture.contains(log::Level::Error, kLogTarget, "HTTPS unavailable: no TLS library"));
  EXPECT_FALSE(backend->agents().has_value());
  EXPECT_EQ(backend->release_source(), nullptr);
  EXPECT_EQ(backend->reveal_label(), (RevealLabel{"Show in Explorer", true, false}));
  EXPECT_EQ(backend->platform_flags(), (PlatformBytes{.arch = model::PlatformArch::X64}));

  // The start-up worker may post events of its own. Once it has ended, nothing can follow
  // CheckStarted, which is why the test looks at the last event and not at the number of them.
  workers.drain();
  post_event(*backend->shared(), events::CheckStarted{});
  const std::vector<BackendEvent> taken = backend->take_events();
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(taken.back(), BackendEvent(events::CheckStarted{}));
  EXPECT_TRUE(backend->take_events().empty());
}

TEST_F(BackendStart, EveryEventOfEveryWorkerArrivesInItsOrderAndWakesWithTheQueueFree) {
  constexpr int kThreads = 8;
  constexpr int kEach = 1000;
  // Null until the start-up worker has ended, so until then the hook only counts. The hook refers
  // to these locals; they are declared before the backend and so outlive it.
  std::atomic<BackendShared*> watched{nullptr};
  std::atomic<int> wakes_while_locked{0};
  BackendOptions watching = options();
  watching.wake_hook = [&] {
    ++wakes;
    BackendShared* shared = watched;
    if (!shared) return;
    // Another poster may hold the queue for a moment; the poster itself
    // never may, or this would never succeed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!shared->events.try_lock()) {
      // If the poster called the hook while holding the queue, it would wait here for itself.
      // After five seconds that is counted as a failure, so the test ends instead of hanging.
      if (std::chrono::steady_clock::now() > deadline) {
        ++wakes_while_locked;
        return;
      }
      std::this_thread::yield();
    }
  };
  auto backend = std::make_unique<Backend>(std::move(watching));
  (void)events_after_workers(*backend);
  watched = backend->shared().get();
  // Start-up may have woken the window already; those wakes must not count towards the 8000
  // expected below.
  wakes = 0;
  {
    // The block's end joins the eight threads, so all 8 * 1000 events are in the queue before they
    // are taken.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([shared = backend->shared(), t] {
        for (int i = 0; i < kEach; ++i)
          post_event(*shared,
                     events::JobProgress{std::to_string(t), progress::Downloading{std::uint64_t(i), 0}});
      });
  }
  const std::vector<BackendEvent> taken = backend->take_events();
  ASSERT_EQ(taken.size(), std::size_t{kThreads * kEach});
  // The next number expected from each thread, starting at 0. Events of different threads may mix
  // freely, but each thread's own numbers must come as 0, 1, 2 and so on.
  std::map<std::string, std::uint64_t> next;
  for (const BackendEvent& event : taken) {
    const auto& posted = std::get<events::JobProgress>(event);
    EXPECT_EQ(std::get<progress::Downloading>(posted.progress).received, next[posted.product_id]++);
  }
  EXPECT_EQ(wakes, kThreads * kEach);
  EXPECT_EQ(wakes_while_locked, 0);
}

// The constructor's own calls come in their order; the profile worker it
// starts runs beside the last of them, so its calls may come before or
// after it. Each row holds the worker to one side.
TEST_F(BackendStart, BuildsInOrderAndReadsItsStateFiles) {
  fs::create_directories(path("local/VeZuzorari"));
  std::ofstream(path("local/VeZuzorari/installed.json")) << R"({"apps": {"daduded": {"version": "1.2.0",
      "kind": "Msi", "path": "C:\\x.exe", "installed_at": 5, "files": [], "needs_root": false}}})";
  services->launcher_install = LauncherInstallState{install_kind::Msi{}, "C:\\Vakro"};
  variables["PROCESSOR_ARCHITECTURE"] = "ARM64";
  std::vector<std::string> worker_calls;
  // The trailing 0 is the number of package kinds handed to the call: no install preferences have
  // been set at start-up.
  for (const catalog::KnownProduct& product : brand.products)
    worker_calls.push_back("publish_download_state " + product.id + " 0");

  for (const bool worker_first : {false, true}) {
    SCOPED_TRACE(worker_first ? "the worker ends before the report"
                              : "the worker waits past the constructor");
    services->forget_calls();
    // The hook runs before the report is noted, so draining the workers in it puts the worker's
    // calls ahead of the report. In the other round the closed gate holds the worker at its first
    // installed_version_of until the constructor has returned.
    services->before_report = worker_first ? std::function<void()>([this] { workers.drain(); }) : nullptr;
    if (!worker_first) services->detection.close();
    // The counter runs on over both rounds, so each round compares with its own starting value.
    const int started = workers.started;
    auto backend = std::make_unique<Backend>(options());

    EXPECT_TRUE(backend->agents().has_value());
    EXPECT_NE(backend->release_source(), nullptr);
    EXPECT_EQ(backend->platform_flags(), (PlatformBytes{.arch = model::PlatformArch::Arm64}));
    EXPECT_EQ(backend->reveal_label(), (RevealLabel{"Show in Explorer", true, true}));
    EXPECT_EQ(backend->shared()->install_records.copy().at("daduded").version, "1.2.0");
    EXPECT_EQ(workers.started, started + 1);
    std::vector<std::string> expected{"load_launcher_install_state", "publish_cached_feed"};
    if (worker_first) expected.insert(expected.end(), worker_calls.begin(), worker_calls.end());
    expected.push_back("report_failed_self_update");
    EXPECT_EQ(services->calls(), expected);

    // The gate must open before the drain, which would otherwise wait for a worker that can't go
    // on. In the second round it is open already.
    services->detection.open();
    workers.drain();
    if (!worker_first) expected.insert(expected.end(), worker_calls.begin(), worker_calls.end());
    EXPECT_EQ(services->calls(), expected);
  }
}

TEST_F(BackendStart, AnUnreadableInstallStoreIsAnEmptyOne) {
  fs::create_directories(path("local/VeZuzorari"));
  // The text is wrong in two ways: the JSON breaks off inside the array, and the byte 0xFF isn't
  // UTF-8. Neither may stop the backend from starting.
  std::ofstream(path("local/VeZuzorari/installed.json")) << "{\"apps\": [\xff";
  auto backend = std::make_unique<Backend>(options());
  EXPECT_TRUE(backend->shared()->install_records.copy().empty());
}

TEST_F(BackendStart, TakingEventsDrivesTheQueueOnlyOnTheSignedRoad) {
  for (const bool signed_channel : {true, false}) {
    brand = three_products(signed_channel);
    auto backend = settled_backend();
    post_event(*backend->shared(), events::CheckStarted{});
    post_event(*backend->shared(), events::CheckFinished{});
    EXPECT_EQ(backend->take_events().size(), 2u);
    EXPECT_EQ(backend->take_events().size(), 0u);
    // The first call takes two events and the second none, yet both drive the queue, hence 2 and
    // 0. The take inside settled_backend isn't in the list, as forget_calls follows it.
    const std::vector<std::size_t> driven{2, 0};
    EXPECT_EQ(services->driven(), signed_channel ? driven : std::vector<std::size_t>()) << signed_channel;
  }
}

}  // namespace
}  // namespace vakro::backend
