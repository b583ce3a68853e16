// One signed channel over the local HTTPS test server: a refresh of sixteen
// products (index, signature and catalogue fetched, verified, state rebuilt),
// and one pass over the offers of 512 products once refreshed.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "channel/channel_offers.h"
#include "channel/index_refresh.h"
#include "channel_fakes.h"
#include "net/net_fixture.h"
#include "support/test_channel.h"
#include "trusted_servers.h"

namespace {

using namespace vakro;

// Publishes a channel of `count` products and configures a world to read it. The same ids, app001
// upwards, go into the published builds, the repository snapshot and the catalogue, so a product
// looked up by its catalogue id has a build in the channel.
struct Setup {
  explicit Setup(int count) {
    bench::trust_server(server);
    // Nothing listens on this port, so a fetch from this address fails locally instead of reaching
    // a real feed.
    world.environment["VEZUZORARI_FEED"] = fmt::format("https://127.0.0.1:{}", testing::closed_local_port());
    world.repositories.keys.emplace("vakro", channel.key_text());
    std::vector<testing::TestBuild> builds;
    std::vector<feed::RepositoryProduct> products;
    for (int i = 1; i <= count; ++i) {
      feed::RepositoryProduct product;
      product.id = fmt::format("app{:03}", i);
      product.name = product.id;
      product.repository_id = "vakro";
      product.source = feed::VakroChannel{channel.index_url()};
      builds.push_back({.product = product.id});
      catalogue.emplace_back();
      catalogue.back().id = product.id;
      catalogue.back().display_name = product.id;
      // Moved last, because the lines above still read its id.
      products.push_back(std::move(product));
    }
    world.repositories.snapshot = std::move(products);
    channel.publish(builds, {channel::fixture::kCreated, channel::fixture::kExpires});
  }

  // Declared before the channel, which is built on this server and must be destroyed before it.
  testing::HttpsTestServer server;
  testing::TestChannel channel{server};
  channel::fixture::ChannelWorld world{};
  net::HttpAgents agents = net::testing::direct_agents();
  std::vector<catalog::KnownProduct> catalogue{};
};

// One server for every run of a case; it ends, and its temporary folder
// goes, when the program exits.
Setup& sixteen_products() {
  static Setup setup(16);
  return setup;
}

// Only publishes the 512 products; the caller runs the refresh that fills the channel state.
Setup& refreshed_512_products() {
  static Setup setup(512);
  return setup;
}

void BM_RefreshSixteenProducts(benchmark::State& state) {
  Setup& setup = sixteen_products();
  for (auto _ : state) {
    auto made = channel::refresh_channel_index(setup.agents, setup.world.context());
    // With sixteen products the last id is app016, so its record is the one looked for.
    if (!made || !setup.world.state.channel_record_for("app016")) state.SkipWithError("refresh failed");
    benchmark::DoNotOptimize(made);
  }
}
// Wall time, since a refresh also waits for the server's replies, which this thread's processor
// time would leave out.
BENCHMARK(BM_RefreshSixteenProducts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OffersOf512Products(benchmark::State& state) {
  Setup& setup = refreshed_512_products();
  const channel::ChannelContext context = setup.world.context();
  // Runs before the loop, so the timing covers the offer lookups alone.
  if (!channel::refresh_channel_index(setup.agents, context)) return state.SkipWithError("refresh failed");
  for (auto _ : state) {
    std::size_t offered = 0;
    // Each offered product adds one, so a full pass must reach 512.
    for (const catalog::KnownProduct& product : setup.catalogue)
      offered += !channel::channel_offer_for(context, product.id).not_offered;
    if (offered != setup.catalogue.size()) state.SkipWithError("a product is not offered");
  }
}
BENCHMARK(BM_OffersOf512Products)->Unit(benchmark::kMillisecond);

}  // namespace
