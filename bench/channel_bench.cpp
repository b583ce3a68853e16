// A refresh of sixteen products on one signed channel over the local HTTPS
// test server: index, signature and catalogue fetched, verified, state rebuilt.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "channel/index_refresh.h"
#include "channel_fakes.h"
#include "net/net_fixture.h"
#include "support/test_channel.h"

namespace {

using namespace vakro;

struct Setup : net::testing::ServerTest {
  Setup() {
    world.environment["VEZUZORARI_FEED"] = fmt::format("https://127.0.0.1:{}", testing::closed_local_port());
    world.repositories.keys.emplace("vakro", channel.key_text());
    std::vector<testing::TestBuild> builds;
    std::vector<feed::RepositoryProduct> products;
    for (int i = 1; i <= 16; ++i) {
      feed::RepositoryProduct product;
      product.id = fmt::format("app{:02}", i);
      product.name = product.id;
      product.repository_id = "vakro";
      product.source = feed::VakroChannel{channel.index_url()};
      builds.push_back({.product = product.id});
      products.push_back(std::move(product));
    }
    world.repositories.snapshot = std::move(products);
    channel.publish(builds, {channel::fixture::kCreated, channel::fixture::kExpires});
  }

  testing::TestChannel channel{server};
  channel::fixture::ChannelWorld world{};
  net::HttpAgents agents = net::testing::direct_agents();
};

void BM_RefreshSixteenProducts(benchmark::State& state) {
  static Setup* const setup = new Setup;  // one server for every run
  for (auto _ : state) {
    auto made = channel::refresh_channel_index(setup->agents, setup->world.context());
    if (!made || !setup->world.state.channel_record_for("app16")) state.SkipWithError("refresh failed");
    benchmark::DoNotOptimize(made);
  }
}
BENCHMARK(BM_RefreshSixteenProducts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
