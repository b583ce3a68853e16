/*
 * Runs refresh_channel_index against channels served by a local test server and checks what it
 * leaves in the shared state: records, refusals, the generation counter and the products made for
 * ids that had none. The fixture's world supplies the environment, the keys and the product
 * snapshot. A test changes one of these or what a channel serves, then refreshes and reads
 * world.state. That state lives through a whole test, so a second refresh starts from what the
 * first one left. The last test leaves the fixture aside and works on the real process
 * environment.
 */
#include "channel/index_refresh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "catalog/builtin_catalog.h"
#include "channel/channel_texts.h"
#include "channel_fakes.h"
#include "feed/channel_address.h"
#include "net/capped_fetch.h"
#include "net/net_fixture.h"
#include "support/patience.h"
#include "support/test_channel.h"

namespace vakro::channel {
namespace {

using fixture::kCreated;
using fixture::kExpires;
using fixture::kNow;
using testing::TestBuild;
using testing::TestChannel;

constexpr std::string_view kCore = catalog::kBuiltinRepositoryId;

// The channel source holds the index address, and the repository id is the name under which the
// tests store the key for that index. The two have to belong together for a signature to verify.
feed::RepositoryProduct product(std::string id, std::string repository, std::string index) {
  feed::RepositoryProduct made;
  made.id = std::move(id);
  made.name = made.id;
  made.repository_id = std::move(repository);
  made.source = feed::VakroChannel{std::move(index)};
  return made;
}

// The core repository's products name the test channel; the built-in
// channel, which no product names, is sent where nothing answers.
class IndexRefreshTest : public ::testing::Test, protected net::testing::ServerTest {
 protected:
  // The members declared further down are already built when this body runs, and the server, which
  // sits in a base class, is older still. That is why the channel can be published here.
  IndexRefreshTest() {
    world.environment["VEZUZORARI_FEED"] = fmt::format("https://127.0.0.1:{}", testing::closed_local_port());
    world.repositories.keys.emplace(kCore, channel.key_text());
    // Both products give the same index address, so one record serves the two of them.
    world.repositories.snapshot = {{product("photo", std::string(kCore), channel.index_url()),
                                    product("music", std::string(kCore), channel.index_url())}};
    channel.publish({{.product = "photo"}, {.product = "music"}}, {kCreated, kExpires});
  }

  // Returns the products made for ids that had none. A channel that fails does not make the
  // refresh itself fail: tests with a 404 index or a missing signature come through here too.
  // Should the whole call fail, the test is marked failed and gets an empty list, so that it can
  // go on without reading an absent value.
  std::vector<feed::RepositoryProduct> refresh() {
    auto made = refresh_channel_index(agents, world.context());
    EXPECT_TRUE(made.has_value());
    return made ? *made : std::vector<feed::RepositoryProduct>{};
  }

  TestChannel channel{server};
  fixture::ChannelWorld world{};
  net::HttpAgents agents = net::testing::direct_agents();
};

TEST_F(IndexRefreshTest, SignedChannelIsRecordedForItsProducts) {
  // Nothing is made because both listed ids already have a product.
  EXPECT_TRUE(refresh().empty());
  const auto record = world.state.channel_record_for("photo");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->trust, feed::IndexTrust::Trusted);
  EXPECT_EQ(record->index, channel.index_url());
  EXPECT_EQ(record->entries.size(), 2u);
  EXPECT_EQ(world.state.refusal_for("photo"), std::nullopt);
  // The refresh stores the index only. Release manifests come in a later step, so a product fresh
  // from a refresh is still waiting for them.
  EXPECT_TRUE(world.state.awaits_release_manifests("music"));
}

TEST_F(IndexRefreshTest, MissingSignatureFollowsAllowUnsigned) {
  // The index is still served and only its signature is gone. The refusal falls on both products
  // of the channel, and neither gets a record.
  channel.serve_signature(std::nullopt);
  refresh();
  for (const char* id : {"photo", "music"}) {
    EXPECT_EQ(world.state.refusal_for(id), bilingual_message(feed::FeedError::NotSigned)) << id;
    EXPECT_EQ(world.state.channel_record_for(id), nullptr) << id;
  }

  world.environment["VEZUZORARI_ALLOW_UNSIGNED"] = "1";
  // Works on the state that already holds the refusals, so it also shows that a later success
  // clears them.
  refresh();
  const auto record = world.state.channel_record_for("photo");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->trust, feed::IndexTrust::UnsignedAllowed);
  EXPECT_EQ(world.state.refusal_for("photo"), std::nullopt);
}

// The limit is inclusive: an index created at kNow + 300 is accepted and one at kNow + 301 is
// refused as future-dated.
TEST_F(IndexRefreshTest, CreationMayLeadTheClockByFiveMinutes) {
  struct Row {
    std::string_view name;
    std::int64_t created;
    bool accepted;
  };
  const Row rows[] = {{"now + 300", kNow + 300, true}, {"now + 301", kNow + 301, false}};
  for (const Row& row : rows) {
    // Both rows share one state. The first leaves a record for photo, so the second also shows
    // that a refused index takes away the record held before.
    channel.publish({{.product = "photo"}}, {row.created, kExpires});
    refresh();
    EXPECT_EQ(world.state.channel_record_for("photo") != nullptr, row.accepted) << row.name;
    if (!row.accepted) {
      EXPECT_EQ(world.state.refusal_for("photo"), bilingual_message(feed::FeedError::FutureDated))
          << row.name;
    }
  }
}

TEST_F(IndexRefreshTest, EachRefreshAdvancesTheGenerationByOne) {
  // Later values are compared with this one, so the test does not depend on where the counter
  // starts.
  const auto before = world.state.channel_generation();
  refresh();
  EXPECT_EQ(world.state.channel_generation(), before + 1);
  // A refresh whose channel answers 404 still counts as a generation, because it replaces what the
  // state says about the products.
  channel.serve_index({.status = 404});
  refresh();
  EXPECT_EQ(world.state.channel_generation(), before + 2);
  EXPECT_EQ(world.state.refusal_for("photo"), texts::kIndexUnavailable);
}

TEST_F(IndexRefreshTest, MergeFromAnOlderGenerationChangesNothing) {
  refresh();
  // Taken after the first refresh, so the second one leaves this number one behind the current
  // generation. The record is held across that refresh as well, as a slow manifest fetch would
  // hold it.
  const auto stale = world.state.channel_generation();
  const auto record = world.state.channel_record_for("photo");
  ASSERT_TRUE(record);
  refresh();
  const auto records = world.state.channel_records();

  // The result carries the address of a real entry in the record, so it is not an unknown address
  // that makes the merge fail.
  const std::vector<ManifestResult> results{{.url = record->entries.front().url, .entries = {}}};
  const std::vector<feed::TargetPlatform> platforms{feed::TargetPlatform::WindowsX64};
  // A late merge reports false, leaves the records equal and keeps photo waiting, so a fetch made
  // for the current generation can still do the work.
  EXPECT_FALSE(world.state.merge_release_manifests(stale, *record, "photo", platforms, results));
  EXPECT_EQ(world.state.channel_records(), records);
  EXPECT_TRUE(world.state.awaits_release_manifests("photo"));
}

// VEZUZORARI_FEED moves the maker's built-in channel, and only that one.
TEST_F(IndexRefreshTest, FeedVariableRedirectsTheBuiltInChannel) {
  // The product names the built-in address while the variable names the test server. The record's
  // index below shows which of the two was fetched.
  const std::string builtin_index = fmt::format("{}/{}", feed::builtin_feed_base(), feed::kIndexPath);
  world.environment["VEZUZORARI_FEED"] = channel.base_url();
  world.repositories.snapshot = {{product("photo", std::string(kCore), builtin_index)}};
  const std::string key = channel.key_text();
  auto context = world.context();
  // The key for the built-in channel travels in the context, apart from the repository keys, so
  // the test channel's key has to be put there for its signature to verify.
  context.builtin_key = key;
  // Called directly because refresh() takes a new context from the world, which would lack the key
  // set above.
  ASSERT_TRUE(refresh_channel_index(agents, context).has_value());

  const auto record = world.state.channel_record_for("photo");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->index, channel.index_url());
  EXPECT_EQ(record->trust, feed::IndexTrust::Trusted);
}

// A user-added repository signs an index listing a core product id: the
// index speaks only for the products that repository itself supplies.
class ForeignChannelTest : public IndexRefreshTest {
 protected:
  // The base constructor has run by now, so the snapshot exists and can be appended to.
  ForeignChannelTest() {
    channel.serve_signature(std::nullopt);  // the core channel fails
    // The three ids stand for three cases: photo belongs to the core repository, gadget to this
    // one, and extra to no product at all.
    foreign.publish({{.product = "photo"}, {.product = "gadget"}, {.product = "extra"}},
                    {kCreated, kExpires});
    world.repositories.keys.emplace("user", foreign.key_text());
    world.repositories.snapshot->push_back(product("gadget", "user", foreign.index_url()));
    // Its own record for the core id, left behind by a merge that kept the core one.
    world.repositories.snapshot->push_back(product("photo", "user", foreign.index_url()));
  }

  // Shares the server with the core channel; the path prefix keeps their documents apart.
  TestChannel foreign{server, "/user"};
};

TEST_F(ForeignChannelTest, CannotAuthoriseCoreProducts) {
  const auto made = refresh();
  const auto record = world.state.channel_record_for("gadget");
  ASSERT_TRUE(record);
  EXPECT_EQ(world.state.channel_record_for("photo"), nullptr);
  // The refusal is the one from the core channel's own failure. A validly signed listing elsewhere
  // neither lifts it nor gives photo a record.
  EXPECT_EQ(world.state.refusal_for("photo"), bilingual_message(feed::FeedError::NotSigned));
  EXPECT_FALSE(world.state.awaits_release_manifests("photo"));
  EXPECT_TRUE(
      std::ranges::none_of(record->entries, [](const auto& entry) { return entry.product == "photo"; }));

  // The id is missing from the record's product ids as well as from its entries, so neither can
  // speak for photo.
  EXPECT_FALSE(record->product_ids.contains("photo"));
  EXPECT_TRUE(record->product_ids.contains("extra"));  // no product had the id
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made.front().id, "extra");
  // A made product belongs to the repository whose channel listed it.
  EXPECT_EQ(made.front().repository_id, "user");
}

// Channels are fetched side by side: the first one's index is held until
// the last one's is asked for. Their outcomes are still taken in channel
// order, as if fetched one after another: of two channels listing an id no
// product has, the first makes the product, although the last finished
// first, and the failing one between them refuses its own products only.
TEST_F(IndexRefreshTest, ChannelsAreFetchedSideBySideAndTakenInTheirOrder) {
  // The held reply is released by a request from another worker, so a single worker could not get
  // past it.
  if (channel_refresh_workers() < 2) GTEST_SKIP() << "one processor: one channel at a time";
  TestChannel first{server, "/a"};
  TestChannel failing{server, "/b"};
  TestChannel last{server, "/c"};
  const std::pair<TestChannel*, std::string_view> repositories[] = {
      {&first, "ra"}, {&failing, "rb"}, {&last, "rc"}};
  // Each repository gets its own key, one product of its own and an index that lists that product
  // together with the shared id extra.
  for (const auto& [served, id] : repositories) {
    const std::string tool = std::string(id) + "-tool";
    world.repositories.keys.emplace(id, served->key_text());
    world.repositories.snapshot->push_back(product(tool, std::string(id), served->index_url()));
    served->publish({{.product = tool}, {.product = "extra"}}, {kCreated, kExpires});
  }
  // Set after the loop, because publishing has already given this channel a good index.
  failing.serve_index({.status = 404});
  // Has to match the path that the last channel's index is requested under, or the held reply
  // would not be released by that request.
  const std::string last_index = "/c/channel/beta/index.json";
  // The body is the document that was published and signed, so the signature still fits and only
  // the timing changes.
  first.serve_index({.body = first.index_document(), .held_until_requested = last_index});
  // One after another, the held index would answer only at the agent's
  // time-out, and its channel would fail.
  const std::vector<feed::RepositoryProduct> made = refresh();

  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made.front().id, "extra");
  EXPECT_EQ(made.front().repository_id, "ra");
  const auto record = world.state.channel_record_for("extra");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->index, first.index_url());
  std::vector<std::string> indexes;
  for (const SharedChannelRecord& each : world.state.channel_records()) indexes.push_back(each->index);
  // The core channel's record comes last although its products stand first in the snapshot. The
  // failing channel has no record.
  EXPECT_EQ(indexes, (std::vector<std::string>{first.index_url(), last.index_url(), channel.index_url()}));
  const auto last_record = world.state.channel_record_for("rc-tool");
  ASSERT_TRUE(last_record);
  // The first channel has claimed extra, so the last channel's record drops its entries for that
  // id while keeping those for rc-tool.
  EXPECT_TRUE(
      std::ranges::none_of(last_record->entries, [](const auto& entry) { return entry.product == "extra"; }));
  EXPECT_EQ(world.state.refusal_for("rb-tool"), texts::kIndexUnavailable);
  for (const char* id : {"ra-tool", "rc-tool", "photo"})
    EXPECT_EQ(world.state.refusal_for(id), std::nullopt) << id;
}

TEST(ChannelAddress, WrappersReadTheEnvironmentAtEveryCall) {
  // Clears values inherited from the shell or set earlier in the process, which would otherwise
  // decide the first two checks.
  ASSERT_EQ(::unsetenv("VEZUZORARI_FEED"), 0);
  ASSERT_EQ(::unsetenv("VEZUZORARI_ALLOW_UNSIGNED"), 0);
  EXPECT_EQ(feed_config_from_env(), feed::build_feed_endpoints(std::nullopt));
  EXPECT_FALSE(allow_unsigned_from_env());
  ASSERT_EQ(::setenv("VEZUZORARI_FEED", "https://h.example/feed/", 1), 0);
  ASSERT_EQ(::setenv("VEZUZORARI_ALLOW_UNSIGNED", "1", 1), 0);
  // The trailing slash set above makes no difference: both spellings give the same endpoints.
  EXPECT_EQ(feed_config_from_env(), feed::build_feed_endpoints("https://h.example/feed"));
  EXPECT_TRUE(allow_unsigned_from_env());
  ASSERT_EQ(::setenv("VEZUZORARI_FEED", "", 1), 0);
  EXPECT_EQ(feed_config_from_env(), std::unexpected(feed::FeedError::InvalidAddress));
}

}  // namespace
}  // namespace vakro::channel
