/*
 * Runs real launcher jobs inside one test process, with the server, channel, clocks, registry and
 * folders supplied by a fixture. A test publishes builds, starts a Backend, runs a check that
 * turns the channel's releases into stored offers, then sends requests and reads the events they
 * produce. That order matters: check uses services, which start_backend creates, and an install
 * needs an offer to work from. The channel state, the registry and the data folder belong to the
 * fixture and not to the Backend, so a test can destroy one Backend and start another over the
 * same state.
 */
#pragma once
// A whole launcher in a temporary home for the end-to-end tests of the
// product jobs: a real Backend with the installer's job workers, the
// registry stand-in, the stand-in Windows folder and the test packages,
// against a signed TestChannel served over HTTPS on 127.0.0.1.
//
// What the update check will do (refresh the channel, store each app's
// offer) and the hand-over of a job's outcome to the update queue are
// played here by the test, in the plainest form.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backend/backend.h"
#include "backend/product_jobs.h"
#include "catalog/builtin_catalog.h"
#include "catalog/catalog_lookup.h"
#include "channel/channel_fakes.h"
#include "channel/channel_fixture.h"
#include "channel/channel_offers.h"
#include "channel/index_refresh.h"
#include "channel/release_manifests.h"
#include "feed/signature.h"
#include "install/discovery.h"
#include "install/installer_fixture.h"
#include "install/job_workers.h"
#include "install/vault_road.h"
#include "net/net_fixture.h"
#include "platform/file_registry.h"
#include "platform/system_fakes.h"
#include "platform/system_registry.h"
#include "platform/windows_environment.h"
#include "services/launcher_services.h"
#include "sign/signing.h"
#include "support/must.h"
#include "support/test_channel.h"

namespace vakro::e2e {

namespace fs = std::filesystem;
using backend::BackendEvent;

inline constexpr std::string_view kCore = catalog::kBuiltinRepositoryId;

// The core repository lists the built-in products on the test channel, and
// is pinned to the channel's key.
class TestRepositories final : public channel::RepositoryView {
 public:
  std::vector<feed::RepositoryProduct> products;
  std::string key;
  // Keyed by product id; std::less<> allows the lookup by string_view without building a string.
  // An id with no entry gives nullopt.
  std::map<std::string, std::string, std::less<>> refusals;

  // The optional is engaged even when the list is empty, so a caller sees an empty repository and
  // not an absent one.
  std::optional<std::vector<feed::RepositoryProduct>> repository_snapshot() const override {
    return products;
  }
  std::optional<std::string> repository_public_key(std::string_view id) const override {
    if (id == kCore) return key;
    return std::nullopt;
  }
  std::optional<std::string> repository_status(std::string_view product_id) const override {
    const auto found = refusals.find(product_id);
    if (found == refusals.end()) return std::nullopt;
    return found->second;
  }
};

// The landed services with the installer's workers, and in the test's plain
// form: the queue's hand-over.
class WorldServices final : public backend::LauncherServices {
 public:
  explicit WorldServices(backend::LauncherServicesOptions options) : LauncherServices(std::move(options)) {}

  // Frees the current slot when its own job reports an outcome. An outcome that no job sent, or
  // one for another product, leaves the slot taken. The lock lasts for one turn of the loop, so it
  // is no longer held when start_next_queued_update is called, and that call is made once however
  // many outcomes the batch holds.
  void drive_update_queue(backend::Backend& backend, const std::vector<BackendEvent>& taken) override {
    bool freed = false;
    for (const BackendEvent& event : taken) {
      const auto* outcome = std::get_if<backend::events::JobOutcome>(&event);
      if (outcome == nullptr || !outcome->from_job) continue;
      auto jobs = backend.shared()->jobs.lock();
      if (jobs->current && jobs->current->product.id() == outcome->product_id) {
        jobs->current.reset();
        freed = true;
      }
    }
    if (freed) backend::start_next_queued_update(backend);
  }
};

class JobsWorld : public install::InstallerFixture, protected net::testing::ServerTest {
 protected:
  // The members are built before this body runs, so the channel's key and URL can be copied here.
  // Products whose source is neither of the two kinds below keep the source they came with.
  JobsWorld() {
    fs::create_directories(path("bin"));
    repositories.key = channel.key_text();
    for (feed::RepositoryProduct product : catalog::builtin_catalog_products()) {
      if (std::holds_alternative<feed::VakroChannel>(product.source))
        product.source = feed::VakroChannel{channel.index_url()};
      if (std::holds_alternative<feed::KorvessaCatalog>(product.source))
        product.source =
            feed::KorvessaCatalog{server.url("/vault/index.json"), server.url("/vault/catalog.json")};
      product.repository_id = std::string(kCore);
      repositories.products.push_back(std::move(product));
    }
    // Points this variable at a loopback port meant to have no listener, so a request that follows
    // it stays on this machine.
    channel_environment["VEZUZORARI_FEED"] =
        fmt::format("https://127.0.0.1:{}", vakro::testing::closed_local_port());
    // A callable, so the context is put together from the fixture's members each time it is asked
    // for; check calls it as well as the workers.
    setup.channel = [this] {
      return channel::ChannelContext{
          .state = state,
          .repositories = repositories,
          .vault = vault,
          .clock = channel_clock,
          .environment = net::testing::fed_environment(channel_environment),
          .probe_at = [](const fs::path&) { return channel::fixture::windows_x64(); },
      };
    };
    setup.msi = {.child = context(),
                 .discovery = discovery(),
                 .executable_road = install::vault_executable_road(
                     repositories, {.discovery = discovery(), .child = context()})};
    setup.folders = {.local_app_data = [this] { return std::optional(path("data")); }};
    setup.managed = {.registry = &registry};
    // Moves the clock instead of sleeping. The cast drops the fraction and the added second makes
    // up for it: 1500 ms moves the clock 2 s, 200 ms moves it 1 s. The step is thus never shorter
    // than the one asked for, and retries end without real waiting.
    setup.download_wait = {.clock = &wait_clock, .sleep = [this](std::chrono::milliseconds step) {
                             wait_clock.advance(std::chrono::duration_cast<std::chrono::seconds>(step) +
                                                std::chrono::seconds(1));
                           }};
    setup.brand = [this]() -> const catalog::Brand& { return brand; };
  }
  // Jobs reach the fixture's members through the captured this, so they must end before the
  // members are destroyed. The vault catalog is cleared without naming this fixture; clearing it
  // here keeps one test's catalog out of the next.
  ~JobsWorld() override {
    workers_.drain();
    install::clear_vault_catalog();
  }

  // Also called while vault is being initialised, so it may use the base classes and the registry,
  // but no member declared below vault.
  install::DiscoveryContext discovery() {
    return {.registry = &registry, .environment = context().environment, .local_app_data = path("data")};
  }

  std::unique_ptr<backend::Backend> start_backend() {
    workers = std::make_shared<install::InstallerJobWorkers>(setup);
    services = std::make_shared<WorldServices>(
        backend::LauncherServicesOptions{.brand = [this]() -> const catalog::Brand& { return brand; },
                                         .clock = &channel_clock,
                                         .environment = context().environment,
                                         .registry = &registry,
                                         .repository_view = &repositories,
                                         .channel = &state,
                                         .workers = workers});
    // Two similar names: workers_ runs the Backend's background work and is what drain waits for,
    // while workers holds the installer's jobs and reaches the Backend through services.
    auto made = std::make_unique<backend::Backend>(backend::BackendOptions{
        .wake_hook = [] {},
        .folders = {.executable_path = [this] { return std::optional(path("bin/VakroLauncher")); },
                    .local_app_data = [this] { return std::optional(path("data")); },
                    .temporary_folder = [this] { return path("tmp"); }},
        .environment = context().environment,
        .registry = &registry,
        .make_agents = [this]() -> std::expected<net::HttpAgents, std::string> { return agents; },
        .brand = [this]() -> const catalog::Brand& { return brand; },
        .services = services,
        .workers = &workers_,
    });
    // Lets the work begun at start-up finish and drops its events, so that run returns those of
    // its own request.
    workers_.drain();
    (void)made->take_events();
    return made;
  }

  // What an update check would do: refresh the channel, store each channel
  // product's offer, then bring the launcher's records into line with what
  // is installed.
  void check(backend::Backend& backend) {
    // A failed ASSERT here leaves check alone; the calling test goes on. The index comes first
    // because the manifests are fetched from the state it refreshes.
    ASSERT_TRUE(channel::refresh_channel_index(agents, setup.channel()));
    channel::ProductIdSet published;
    const channel::ProductPublisher publisher{
        .catalogue = brand.products, .published = published, .publish = [](const catalog::KnownProduct&) {}};
    ASSERT_TRUE(channel::fetch_release_manifests(agents, state, publisher));
    for (const catalog::KnownProduct& product : brand.products) {
      // A failed lookup and a lookup that finds no release both leave the stored offer as it was;
      // a release replaces it, as 2.0.4 does 1.0.4.
      const channel::ChannelRelease offered = channel::refresh_channel_product(setup.channel(), product);
      if (offered && *offered) backend.shared()->offers.lock()->insert_or_assign(product.id, **offered);
    }
    services->reconcile_installed_apps(*backend.shared(), backend.dirs());
  }

  // Sends the request, waits for the jobs it starts, and hands the events over.
  std::vector<BackendEvent> run(backend::Backend& backend, backend::Request request) {
    // Draining and taking alternate because a finished job can let a queued one start, which
    // brings more events. The loop ends at the first take that yields nothing.
    backend.dispatch_request(std::move(request));
    std::vector<BackendEvent> events;
    for (;;) {
      workers_.drain();
      std::vector<BackendEvent> taken = backend.take_events();
      if (taken.empty()) break;
      events.insert(events.end(), taken.begin(), taken.end());
    }
    return events;
  }

  static std::vector<backend::events::JobOutcome> outcomes(const std::vector<BackendEvent>& events) {
    std::vector<backend::events::JobOutcome> found;
    for (const BackendEvent& event : events) {
      if (const auto* outcome = std::get_if<backend::events::JobOutcome>(&event)) found.push_back(*outcome);
    }
    return found;
  }
  // The placeholder makes a missing outcome a readable mismatch; back() on an empty vector would
  // be undefined.
  static std::string last_outcome(const std::vector<BackendEvent>& events) {
    const auto found = outcomes(events);
    return found.empty() ? "(no outcome)" : found.back().text;
  }

  void publish(std::vector<vakro::testing::TestBuild> builds) {
    channel.publish(builds, {channel::fixture::kCreated, channel::fixture::kExpires});
  }

  vakro::testing::TestChannel channel{server};
  TestRepositories repositories;
  channel::ChannelState state{channel::fixture::windows_x64};
  channel::fixture::StillClock channel_clock{};
  std::map<std::string, std::string, std::less<>> channel_environment;
  platform::FileRegistry registry{platform::registry_folder().value()};
  // The vault app's documents are signed with a key of the test's own.
  sign::SigningKey vault_key = test_support::must(sign::SigningKey::generate(sign::KeyKind::P256));
  std::string vault_key_text = test_support::must(vault_key.public_key_text());
  std::string vault_key_id = feed::key_id_of(vault_key_text);
  // Takes the repositories, the clock, the keys and, through discovery, the registry, so it must
  // stay declared below them.
  install::ProcessVaultRoad vault{
      repositories,
      {.key_id = vault_key_id,
       .public_key = vault_key_text,
       .clock = &channel_clock,
       .discovery = discovery(),
       .child = context(),
       .profile = channel::fixture::windows_x64,
       .probe_at = [](const fs::path&) { return channel::fixture::windows_x64(); }}};
  // Separate from channel_clock, so the waits between download attempts do not age the channel's
  // signed documents.
  platform::testing::ManualClock wait_clock;
  net::HttpAgents agents = net::testing::direct_agents();
  catalog::Brand brand = catalog::builtin_brand();
  install::InstallerSetup setup;
  std::shared_ptr<install::InstallerJobWorkers> workers;
  std::shared_ptr<WorldServices> services;
};

}  // namespace vakro::e2e
