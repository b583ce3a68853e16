// Release manifests fetched from the channel root and merged per product.
#include "channel/release_manifests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "catalog/builtin_catalog.h"
#include "channel/channel_texts.h"
#include "channel/index_refresh.h"
#include "channel_fakes.h"
#include "net/net_fixture.h"
#include "support/test_channel.h"

namespace vakro::channel {
namespace {

using testing::Reply;

constexpr std::string_view kManifestUnavailable = "Release manifest unavailable / بيان الإصدار غير متاح";

// Each test brings its own ChannelState; the catalogue, the set of published ids and the log of
// publish calls are shared through the fixture.
class ManifestsTest : public ::testing::Test, protected net::testing::ServerTest {
 protected:
  ManifestsTest() {
    // The products are blank apart from their ids, which stand in alphabetical order.
    for (const char* id : {"music", "photo", "video"}) {
      catalogue.emplace_back();
      catalogue.back().id = id;
    }
  }

  std::expected<void, std::string> fetch(ChannelState& state) {
    // The published set works both ways: ids already in it are not published again, and the fetch
    // adds the ones it publishes. The callback notes the order of the calls, which a set cannot
    // show.
    return fetch_release_manifests(
        agents, state,
        {.catalogue = catalogue,
         .published = published,
         .publish = [this](const catalog::KnownProduct& product) { order.push_back(product.id); }});
  }
  // One record served from this server's root.
  void fill_with(ChannelState& state, std::initializer_list<feed::ChannelEntry> entries,
                 std::initializer_list<std::string> ids = {"photo"}) {
    auto record = fixture::record(entries, ids);
    record.base = server.url("");
    // The ids are also handed over as waiting for manifests. Without that the fetch would have
    // nothing to do for them.
    fixture::fill(state, {record}, {}, ProductIdSet(ids.begin(), ids.end()));
  }

  std::vector<catalog::KnownProduct> catalogue;
  ProductIdSet published;
  std::vector<std::string> order;
  net::HttpAgents agents = net::testing::direct_agents();
};

TEST_F(ManifestsTest, VerifiedManifestsAreMergedAndPublished) {
  // Takes the whole road: a refresh fills the state from a signed index, and the manifest fetch
  // then works on that state.
  testing::TestChannel channel{server};
  fixture::ChannelWorld world{};
  world.environment["VEZUZORARI_FEED"] = fmt::format("https://127.0.0.1:{}", testing::closed_local_port());
  world.repositories.keys.emplace(catalog::kBuiltinRepositoryId, channel.key_text());
  feed::RepositoryProduct photo{}, music{};
  photo.id = "photo";
  music.id = "music";
  for (auto* made : {&photo, &music}) {
    made->repository_id = std::string(catalog::kBuiltinRepositoryId);
    made->source = feed::VakroChannel{channel.index_url()};
  }
  world.repositories.snapshot = {{photo, music}};
  channel.publish({{.product = "photo"}, {.product = "music"}}, {fixture::kCreated, fixture::kExpires});
  ASSERT_TRUE(refresh_channel_index(agents, world.context()));
  // Guards the checks below, which would prove little if photo were not waiting at this point.
  ASSERT_TRUE(world.state.awaits_release_manifests("photo"));

  EXPECT_TRUE(fetch(world.state));
  // The catalogue also has video, but the channel does not list it, so it stays unpublished. Two
  // ids and two calls mean one call for each.
  EXPECT_EQ(published, (ProductIdSet{"music", "photo"}));
  EXPECT_EQ(order.size(), 2u);
  for (const char* id : {"photo", "music"}) {
    EXPECT_FALSE(world.state.awaits_release_manifests(id)) << id;
    EXPECT_EQ(world.state.refusal_for(id), std::nullopt) << id;
  }
}

TEST_F(ManifestsTest, AbsoluteAddressIsFetchedFromTheChannelRoot) {
  ChannelState state{fixture::windows_x64};
  auto entry = fixture::entry({});
  // The host is dropped and the path kept, so the request reaches the test server as
  // /m/photo.json.
  entry.manifest_url = "https://elsewhere.example/m/photo.json";
  fill_with(state, {entry});

  EXPECT_TRUE(fetch(state));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/m/photo.json");
  // No reply is scripted for that path, so the manifest cannot be had. This refuses the one
  // product, which is published all the same, and the fetch as a whole still succeeds.
  EXPECT_EQ(state.refusal_for("photo"), kManifestUnavailable);
  EXPECT_EQ(order, std::vector<std::string>{"photo"});
}

TEST_F(ManifestsTest, BrokenAddressIsRefusedWithoutARequest) {
  ChannelState state{fixture::windows_x64};
  auto entry = fixture::entry({});
  // The percent escape makes the address unusable. It is turned down before any connection, with a
  // different text from that of a failed download.
  entry.manifest_url = "m/photo%20.json";
  fill_with(state, {entry});

  EXPECT_TRUE(fetch(state));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(state.refusal_for("photo"), bilingual_message(feed::FeedError::InvalidAddress));
}

TEST_F(ManifestsTest, NoPlatformMeansNoFetchAndPublishingInIdOrder) {
  // This system has no target platform, so no entry can match it and no manifest is worth
  // fetching, although both entries carry one.
  ChannelState state{[] { return fixture::profile(probe::Os::Other, probe::Arch::X64); }};
  fill_with(state, {fixture::entry({.product = "video"}), fixture::entry({.product = "music"})},
            {"video", "music"});
  // Marked as published beforehand, so the callback is called for music alone.
  published.insert("video");

  EXPECT_TRUE(fetch(state));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(order, std::vector<std::string>{"music"});
}

TEST_F(ManifestsTest, EntriesWithoutManifestArePublishedBeforeAnyFetch) {
  ChannelState state{fixture::windows_x64};
  // Only photo has a manifest to wait for, so video goes out first. Plain id order would put photo
  // in front, so the result does show the two steps.
  fill_with(state,
            {fixture::entry({.product = "video", .manifest = false}), fixture::entry({.product = "photo"})},
            {"video", "photo"});
  server.script("/photo-2.4.0.msi.json", {Reply{.status = 404}});

  EXPECT_TRUE(fetch(state));
  EXPECT_EQ(order, (std::vector<std::string>{"video", "photo"}));
}

}  // namespace
}  // namespace vakro::channel
