// The whole update check of sixteen products through the backend's handle,
// against a signed channel and a repository on the local HTTPS test server,
// beside curl --parallel fetching the documents that one check fetched, from
// the same server in the same run. And the window's poll with nothing to
// hand over, beside three uncontended mutex lock/unlock pairs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "backend/backend.h"
#include "catalog/builtin_catalog.h"
#include "feed/digest.h"
#include "net/net_fixture.h"
#include "platform/system_fakes.h"
#include "services/launcher_services.h"
#include "support/temporary_folder.h"
#include "support/test_channel.h"

extern char** environ;

namespace {

using namespace vakro;
namespace fs = std::filesystem;

constexpr std::int64_t kCreated = 1'700'000'000;
constexpr std::int64_t kExpires = kCreated + 30 * 86'400;

// The core repository's key is the test channel's; the maker's is never had.
struct TestKeyView final : channel::RepositoryView {
  const channel::RepositoryRegistry& registry;
  std::string core_key;
  TestKeyView(const channel::RepositoryRegistry& r, std::string key)
      : registry(r), core_key(std::move(key)) {}
  std::optional<std::vector<feed::RepositoryProduct>> repository_snapshot() const override {
    return registry.repository_snapshot();
  }
  std::optional<std::string> repository_public_key(std::string_view id) const override {
    if (id == model::kCoreRepositoryId) return core_key;
    return registry.repository_public_key(id);
  }
  std::optional<std::string> repository_status(std::string_view product_id) const override {
    return registry.repository_status(product_id);
  }
};

probe::Profile windows_x64() {
  probe::Profile made;
  made.os = probe::Os::Windows;
  made.native_arch = probe::Arch::X64;
  made.process_arch = probe::Arch::X64;
  made.ram_mb = 16'384;
  made.disk_free_mb = 100'000;
  return made;
}

struct StillClock final : platform::Clock {
  std::int64_t unix_seconds() const override { return kCreated + 3'600; }
  std::chrono::steady_clock::time_point monotonic() const override {
    return std::chrono::steady_clock::now();
  }
};

struct CheckSetup : net::testing::ServerTest {
  using ServerTest::server;

  CheckSetup() {
    std::vector<testing::TestBuild> builds;
    std::vector<std::string> listed;
    int order = 100;
    for (const feed::RepositoryProduct& product : catalog::builtin_catalog_products()) {
      builds.push_back({.product = product.id});
      const std::string icon = fmt::format("<svg>{}</svg>", product.id);
      server.script("/icons/" + product.id + ".svg", {testing::Reply{.body = icon}});
      listed.push_back(fmt::format(
          R"({{"id":"{0}","name":"{0}","app_id":"example.vakro.{0}","category":{{"en":"Tools","ar":"أدوات"}},)"
          R"("tagline":{{"en":"A tool.","ar":"أداة."}},)"
          R"("icon":{{"url":"{1}","sha256":"{2}","size":{3}}},)"
          R"("page":{{"en":"https://vakro.example/{0}","ar":"https://vakro.example/ar/{0}"}},)"
          R"("status":"released","stage":"alpha","order":{4},)"
          R"("source":{{"type":"vakro-channel","index":"{5}"}}}})",
          product.id, server.url("/icons/" + product.id + ".svg"), feed::sha256_hex(icon), icon.size(),
          order++, channel.index_url()));
    }
    channel.publish(builds, {kCreated, kExpires});
    server.script("/vakro.json",
                  {testing::Reply{.body = fmt::format(
                                      R"({{"schema":1,"id":"vakro","name":{{"en":"Core","ar":"أساسي"}},)"
                                      R"("publisher":"Vakro","created":{},"expires":{},"products":[{}]}})",
                                      kCreated, kExpires, fmt::join(listed, ","))}});
    variables = {{"VEZUZORARI_ALLOW_UNSIGNED", "1"},
                 {"VEZUZORARI_REPOSITORY", server.url("/vakro.json")},
                 {"VEZUZORARI_FEED", fmt::format("https://127.0.0.1:{}", testing::closed_local_port())}};
    const auto environment = [this](std::string_view name) -> std::optional<std::string> {
      const auto found = variables.find(name);
      return found == variables.end() ? std::nullopt : std::optional(found->second);
    };
    services = std::make_shared<backend::LauncherServices>(
        backend::LauncherServicesOptions{.clock = &clock,
                                         .environment = environment,
                                         .registry = &registry,
                                         .repositories = &repositories,
                                         .repository_view = &view,
                                         .channel = &channel_state,
                                         .probe_at = [](const fs::path&) { return windows_x64(); }});
    host = std::make_unique<backend::Backend>(backend::BackendOptions{
        .wake_hook = {},
        .folders = {.executable_path = [this] { return std::optional(folder.path() / "bin/VakroLauncher"); },
                    .local_app_data = [this] { return std::optional(folder.path() / "local"); },
                    .temporary_folder = [this] { return folder.path(); }},
        .environment = environment,
        .registry = &registry,
        .make_agents = [] { return net::testing::direct_agents(); },
        .clock = &clock,
        .services = services,
        .workers = &workers});
    workers.drain();
    (void)host->take_events();
  }

  // One whole check, the release notes included; false when it did not finish.
  bool check() {
    host->dispatch_request(backend::requests::CheckUpdates{true});
    workers.drain();
    for (const backend::BackendEvent& event : host->take_events())
      if (std::holds_alternative<backend::events::CheckFinished>(event)) return true;
    return false;
  }

  platform::testing::TemporaryFolder folder;
  platform::testing::MemoryRegistry registry;
  StillClock clock;
  std::map<std::string, std::string, std::less<>> variables;
  testing::TestChannel channel{server};
  channel::RepositoryRegistry repositories{clock};
  TestKeyView view{repositories, channel.key_text()};
  channel::ChannelState channel_state{windows_x64};
  backend::WorkerRegistry workers;
  std::shared_ptr<backend::LauncherServices> services;
  std::unique_ptr<backend::Backend> host;
};

CheckSetup& check_setup() {
  static CheckSetup setup;
  return setup;
}

void BM_WholeCheckOfSixteenProducts(benchmark::State& state) {
  CheckSetup& setup = check_setup();
  for (auto _ : state)
    if (!setup.check()) state.SkipWithError("the check did not finish");
}
BENCHMARK(BM_WholeCheckOfSixteenProducts)->Unit(benchmark::kMillisecond)->UseRealTime();

bool run_quietly(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every document a steady check fetches, in one curl run.
void BM_CurlParallelSameDocuments(benchmark::State& state) {
  CheckSetup& setup = check_setup();
  const std::size_t before = setup.server.requests().size();
  if (!setup.check()) return state.SkipWithError("the check did not finish");
  const std::vector<testing::ReceivedRequest> requests = setup.server.requests();
  // Each connection closed after its reply, as the test server keeps an idle
  // one open for seconds and would hold its threads.
  std::vector<std::string> curl{
      "curl", "--parallel", "-sS", "-H", "Connection: close", "--cacert", setup.server.ca_file().string()};
  for (std::size_t at = before; at < requests.size(); ++at) {
    curl.push_back("-o");
    curl.push_back("/dev/null");
    curl.push_back(setup.server.url(requests[at].target));
  }
  state.counters["documents"] = static_cast<double>(requests.size() - before);
  for (auto _ : state)
    if (!run_quietly(curl)) state.SkipWithError("curl failed");
}
BENCHMARK(BM_CurlParallelSameDocuments)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TakeEventsWithNothingToHandOver(benchmark::State& state) {
  CheckSetup& setup = check_setup();
  for (auto _ : state) benchmark::DoNotOptimize(setup.host->take_events());
}
BENCHMARK(BM_TakeEventsWithNothingToHandOver);

void BM_ThreeMutexPairs(benchmark::State& state) {
  std::mutex first, second, third;
  for (auto _ : state) {
    first.lock();
    first.unlock();
    second.lock();
    second.unlock();
    third.lock();
    third.unlock();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ThreeMutexPairs);

}  // namespace
