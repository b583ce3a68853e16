// The whole update check through the backend's handle, against signed
// channels and repositories on local HTTPS test servers: sixteen products of
// the core repository, beside curl fetching the documents that one check
// fetched from the same server in the same run; the core repository with
// one maker's repository of 32 products beside it with fifteen, each maker
// on a server and key of its own, checked in turn; and the connections a
// check opens to each host while it fetches the 496 icons of one
// repository. And the window's poll with nothing to hand over, beside three
// uncontended mutex lock/unlock pairs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "backend/backend.h"
#include "catalog/builtin_catalog.h"
#include "channel/repository_refresh.h"
#include "channel_documents/channel_documents.h"
#include "feed/digest.h"
#include "net/net_fixture.h"
#include "platform/system_fakes.h"
#include "services/launcher_services.h"
#include "settings/repository_list.h"
#include "support/must.h"
#include "support/temporary_folder.h"
#include "support/test_channel.h"
#include "support/test_key_view.h"
#include "trusted_servers.h"

extern char** environ;

namespace {

using namespace vakro;
namespace fs = std::filesystem;

constexpr std::int64_t kCreated = 1'700'000'000;
constexpr std::int64_t kExpires = kCreated + 30 * 86'400;

using vakro::testing::TestKeyView;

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

std::string product_record(std::string_view id, std::string_view icon_url, std::string_view icon, int order,
                           std::string_view index_url) {
  return fmt::format(
      R"({{"id":"{0}","name":"{0}","app_id":"example.vakro.{0}","category":{{"en":"Tools","ar":"أدوات"}},)"
      R"("tagline":{{"en":"A tool.","ar":"أداة."}},)"
      R"("icon":{{"url":"{1}","sha256":"{2}","size":{3}}},)"
      R"("page":{{"en":"https://vakro.example/{0}","ar":"https://vakro.example/ar/{0}"}},)"
      R"("status":"released","stage":"alpha","order":{4},)"
      R"("source":{{"type":"vakro-channel","index":"{5}"}}}})",
      id, icon_url, feed::sha256_hex(icon), icon.size(), order, index_url);
}

// A repository of a maker of its own: its own server and Ed25519 key, its
// products with their icons, and the channel of their builds signed with
// that same key, as the channel refresh checks a repository's channel.
struct MakerRepository {
  MakerRepository(std::string repository_id, std::size_t products, int first_order,
                  testing::ServerOptions options)
      : server(options), id(std::move(repository_id)) {
    bench::trust_server(server);
    const sign::SigningKey key = test_support::must(sign::SigningKey::generate(sign::KeyKind::Ed25519));
    key_text = test_support::must(key.public_key_text());
    channel.emplace(server, test_support::must(sign::SigningKey::from_pem(test_support::must(key.to_pem()))));
    std::vector<testing::TestBuild> builds;
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < products; ++i) {
      const std::string product = fmt::format("{}-app{:03}", id, i);
      const std::string icon = fmt::format("<svg>{}</svg>", product);
      const std::string icon_path = "/icons/" + product + ".svg";
      server.script(icon_path, {testing::Reply{.body = icon}});
      listed.push_back(product_record(product, server.url(icon_path), icon, first_order + static_cast<int>(i),
                                      channel->index_url()));
      builds.push_back({.product = product});
    }
    channel->publish(builds, {kCreated, kExpires});
    const std::string document = channel_documents::repository_document(
        {.id = id, .name_en = "Maker " + id, .name_ar = "صانع", .publisher = "Maker Publishing"},
        fmt::format("[{}]", fmt::join(listed, ",")), {.created = kCreated, .expires = kExpires});
    server.script(path(), {testing::Reply{.body = document}});
    server.script(
        path() + ".sig",
        {testing::Reply{.body = test_support::must(channel_documents::signature_file(key, document))}});
  }

  [[nodiscard]] std::string path() const { return "/" + id + ".json"; }
  [[nodiscard]] model::RepositoryConfig config() const {
    model::RepositoryConfig record{};
    record.id = id;
    record.url = server.url(path());
    record.public_key = key_text;
    return record;
  }

  testing::HttpsTestServer server;
  std::string id;
  std::string key_text{};
  std::optional<testing::TestChannel> channel{};
};

// What a check world is made of beside the core repository of the sixteen
// built-in products: makers' repositories of `products_each` products.
struct WorldShape {
  std::size_t makers = 0;
  std::size_t products_each = 0;
  testing::ServerOptions server_options{};
};

struct CheckSetup {
  explicit CheckSetup(WorldShape shape = {}) : server(shape.server_options) {
    bench::trust_server(server);
    std::vector<testing::TestBuild> builds;
    std::vector<std::string> listed;
    int order = 100;
    for (const feed::RepositoryProduct& product : catalog::builtin_catalog_products()) {
      builds.push_back({.product = product.id});
      const std::string icon = fmt::format("<svg>{}</svg>", product.id);
      server.script("/icons/" + product.id + ".svg", {testing::Reply{.body = icon}});
      listed.push_back(product_record(product.id, server.url("/icons/" + product.id + ".svg"), icon, order++,
                                      channel.index_url()));
    }
    channel.publish(builds, {kCreated, kExpires});
    server.script("/vakro.json",
                  {testing::Reply{.body = fmt::format(
                                      R"({{"schema":1,"id":"vakro","name":{{"en":"Core","ar":"أساسي"}},)"
                                      R"("publisher":"Vakro","created":{},"expires":{},"products":[{}]}})",
                                      kCreated, kExpires, fmt::join(listed, ","))}});
    std::vector<model::RepositoryConfig> configured{settings::builtin_repository()};
    for (std::size_t n = 0; n < shape.makers; ++n) {
      makers.push_back(std::make_unique<MakerRepository>(fmt::format("maker{:02}", n), shape.products_each,
                                                         1'000 + static_cast<int>(n * shape.products_each),
                                                         shape.server_options));
      configured.push_back(makers.back()->config());
    }
    repositories.set_repository_configs(std::move(configured));
    variables = {{"VEZUZORARI_ALLOW_UNSIGNED", "1"},
                 {"VEZUZORARI_REPOSITORY", server.url("/vakro.json")},
                 {"VEZUZORARI_FEED", fmt::format("https://127.0.0.1:{}", testing::closed_local_port())}};
    start();
  }

  // A backend of its own, as the launcher's start builds it: its agents
  // hold no connection yet. What the process keeps (the repository
  // registry, the channel state) and the data folder stay.
  void start() {
    host.reset();
    services.reset();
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

  // Every repository's icons, so that the next check fetches them again.
  void forget_icons() const {
    std::error_code ignored;
    for (fs::recursive_directory_iterator at(folder.path(), ignored), end; !ignored && at != end;
         at.increment(ignored)) {
      if (at->is_directory() && at->path().filename() == "icons" &&
          at->path().parent_path().filename() == "repositories") {
        fs::remove_all(at->path(), ignored);
        return;
      }
    }
  }

  // Requests the world's servers have had so far.
  [[nodiscard]] std::vector<std::size_t> requests_so_far() const {
    std::vector<std::size_t> counts;
    for (const testing::HttpsTestServer* each : servers()) counts.push_back(each->requests().size());
    return counts;
  }
  // What the servers have had since `before`: connections and requests in
  // all, and the most connections one server had.
  struct Served {
    std::size_t connections = 0;
    std::size_t requests = 0;
    std::size_t most_connections_to_one_host = 0;
  };
  [[nodiscard]] Served since(const std::vector<std::size_t>& before) const {
    Served total{};
    const std::vector<const testing::HttpsTestServer*> all = servers();
    for (std::size_t n = 0; n < all.size(); ++n) {
      const auto [connections, requests] = served_since(*all[n], before[n]);
      total.connections += connections;
      total.requests += requests;
      total.most_connections_to_one_host = std::max(total.most_connections_to_one_host, connections);
    }
    return total;
  }
  // The connections (one client port each) and requests of one server
  // after its first `before` requests.
  static std::pair<std::size_t, std::size_t> served_since(const testing::HttpsTestServer& server,
                                                          std::size_t before) {
    const std::vector<testing::ReceivedRequest> received = server.requests();
    std::set<int> ports;
    for (std::size_t at = before; at < received.size(); ++at) ports.insert(received[at].client_port);
    return {ports.size(), received.size() - before};
  }

  // The core repository's server first, then each maker's.
  [[nodiscard]] std::vector<const testing::HttpsTestServer*> servers() const {
    std::vector<const testing::HttpsTestServer*> all{&server};
    for (const auto& maker : makers) all.push_back(&maker->server);
    return all;
  }

  testing::HttpsTestServer server;
  platform::testing::TemporaryFolder folder;
  platform::testing::MemoryRegistry registry;
  StillClock clock;
  std::map<std::string, std::string, std::less<>> variables;
  testing::TestChannel channel{server};
  std::vector<std::unique_ptr<MakerRepository>> makers;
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

// Every document a steady check fetches, in one curl run: a new curl
// process each round (so its connections are new), at most six transfers at
// once as the project's fetches run, and each connection kept alive for the
// transfers after it, as the project keeps its own.
void BM_CurlParallelSameDocuments(benchmark::State& state) {
  CheckSetup& setup = check_setup();
  const std::size_t before = setup.server.requests().size();
  if (!setup.check()) return state.SkipWithError("the check did not finish");
  const std::vector<testing::ReceivedRequest> requests = setup.server.requests();
  // The backend's idle connections would hold the server's threads.
  setup.start();
  std::vector<std::string> curl{
      "curl", "--parallel", "--parallel-max", "6", "-sS", "--cacert", setup.server.ca_file().string()};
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

// The core repository with one maker's repository of 32 products, or with
// fifteen, each maker on a server and key of its own, the servers keeping a
// connection open for any number of requests, as the makers' own would.
CheckSetup& makers_world(std::size_t makers) {
  const testing::ServerOptions keep_alive{.requests_per_connection = std::size_t{1} << 30};
  static CheckSetup one({.makers = 1, .products_each = 32, .server_options = keep_alive});
  static CheckSetup fifteen({.makers = 15, .products_each = 32, .server_options = keep_alive});
  return makers == 1 ? one : fifteen;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() / 2];
}

double milliseconds_of(const std::function<bool()>& step, bool& finished) {
  const auto start = std::chrono::steady_clock::now();
  finished = step();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The whole check of the world of one maker's repository beside that of
// fifteen, in turn, each round one check of each, once a first check of
// each has fetched their icons. With the argument 0
// each check runs on a backend started for it, so every connection is new,
// as at the launcher's start or hours after its last check; with 1 the
// checks follow each other on one backend. The counters are each side's
// median time, connections and most connections to one host, and the
// ratio of the median times. The goal: fifteen at most 3 × one, and never
// more than six connections to a host.
void BM_FifteenRepositoriesBesideOne(benchmark::State& state) {
  CheckSetup& one = makers_world(1);
  CheckSetup& fifteen = makers_world(15);
  const bool cold = state.range(0) == 0;
  if (!one.check() || !fifteen.check()) return state.SkipWithError("the first check did not finish");
  std::vector<double> one_ms, fifteen_ms, one_connections, fifteen_connections, one_per_host,
      fifteen_per_host;
  for (auto _ : state) {
    for (auto [world, times, connections, per_host] :
         {std::tuple(&one, &one_ms, &one_connections, &one_per_host),
          std::tuple(&fifteen, &fifteen_ms, &fifteen_connections, &fifteen_per_host)}) {
      state.PauseTiming();
      if (cold) world->start();
      const std::vector<std::size_t> before = world->requests_so_far();
      state.ResumeTiming();
      bool finished = false;
      times->push_back(milliseconds_of([world] { return world->check(); }, finished));
      if (!finished) state.SkipWithError("a check did not finish");
      state.PauseTiming();
      const CheckSetup::Served served = world->since(before);
      connections->push_back(static_cast<double>(served.connections));
      per_host->push_back(static_cast<double>(served.most_connections_to_one_host));
      state.ResumeTiming();
    }
  }
  state.counters["one_ms"] = median(one_ms);
  state.counters["fifteen_ms"] = median(fifteen_ms);
  state.counters["ratio"] = median(one_ms) > 0 ? median(fifteen_ms) / median(one_ms) : 0;
  state.counters["one_connections"] = median(one_connections);
  state.counters["fifteen_connections"] = median(fifteen_connections);
  state.counters["one_most_to_a_host"] = median(one_per_host);
  state.counters["fifteen_most_to_a_host"] = median(fifteen_per_host);
}
BENCHMARK(BM_FifteenRepositoriesBesideOne)
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(9);

// The repository refresh alone, of the same two worlds in turn, into a data
// folder of its own with the icons in place. With the argument 0 each refresh runs on agents of its own, so
// every connection is new; with 1 each world keeps its agents, and their
// connections, from one refresh to the next. The counters are each side's
// median and the ratio of the medians.
void BM_RepositoryRefreshOfFifteenBesideOne(benchmark::State& state) {
  CheckSetup& one = makers_world(1);
  CheckSetup& fifteen = makers_world(15);
  const bool warm = state.range(0) == 1;
  const platform::testing::TemporaryFolder data;
  std::map<const CheckSetup*, net::HttpAgents> kept;
  const auto refresh = [&](CheckSetup& world) {
    const channel::RepositoryContext context{
        .registry = world.repositories,
        .clock = world.clock,
        .environment = [&world](std::string_view name) -> std::optional<std::string> {
          const auto found = world.variables.find(name);
          return found == world.variables.end() ? std::nullopt : std::optional(found->second);
        }};
    if (!warm || !kept.contains(&world)) kept.insert_or_assign(&world, net::testing::direct_agents());
    const channel::RepositorySnapshot result =
        channel::refresh_repositories(kept.at(&world), data.path() / world.makers.front()->id, {}, context);
    return std::ranges::all_of(result.repositories, [](const model::RepositoryConfig& record) {
      return record.status == model::RepositoryStatus::Ok;
    });
  };
  if (!refresh(one) || !refresh(fifteen)) return state.SkipWithError("a repository was not refreshed");
  std::vector<double> one_ms, fifteen_ms;
  for (auto _ : state) {
    for (auto [world, times] : {std::pair(&one, &one_ms), std::pair(&fifteen, &fifteen_ms)}) {
      bool refreshed = false;
      times->push_back(milliseconds_of([&refresh, world] { return refresh(*world); }, refreshed));
      if (!refreshed) state.SkipWithError("a repository was not refreshed");
    }
  }
  state.counters["one_ms"] = median(one_ms);
  state.counters["fifteen_ms"] = median(fifteen_ms);
  state.counters["ratio"] = median(one_ms) > 0 ? median(fifteen_ms) / median(one_ms) : 0;
}
BENCHMARK(BM_RepositoryRefreshOfFifteenBesideOne)
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(15);

// One maker's repository of 496 products beside the core one, on servers
// that keep a connection open for any number of requests (the test server's
// own default closes one after its fifth). Before each check every icon is
// removed, so the check fetches all 512 again. The counters are, for each
// host, the most connections one check opened to it and the requests that
// check sent it.
void BM_ConnectionsOfARepositoryOf496Products(benchmark::State& state) {
  static CheckSetup world({.makers = 1,
                           .products_each = 496,
                           .server_options = {.requests_per_connection = std::size_t{1} << 30}});
  const std::vector<const testing::HttpsTestServer*> servers = world.servers();
  const std::vector<std::string> names{"core", "maker"};
  std::vector<std::pair<std::size_t, std::size_t>> most(servers.size());  // connections, requests
  for (auto _ : state) {
    state.PauseTiming();
    world.forget_icons();
    const std::vector<std::size_t> before = world.requests_so_far();
    state.ResumeTiming();
    if (!world.check()) state.SkipWithError("the check did not finish");
    state.PauseTiming();
    for (std::size_t n = 0; n < servers.size(); ++n)
      most[n] = std::max(most[n], CheckSetup::served_since(*servers[n], before[n]));
    state.ResumeTiming();
  }
  for (std::size_t n = 0; n < servers.size(); ++n) {
    state.counters[names[n] + "_connections"] = static_cast<double>(most[n].first);
    state.counters[names[n] + "_requests"] = static_cast<double>(most[n].second);
  }
}
BENCHMARK(BM_ConnectionsOfARepositoryOf496Products)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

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
