/*
 * Checks how a channel's download catalog becomes a list of product ids and what that list does to
 * a refresh. The parser takes a document and an index URL and gives sorted ids or one refusal
 * text; apply_catalog_listing then writes reasons and placeholder products into a RefreshWork for
 * ids that have no channel entry. The last tests fetch the catalog from a local server. Limits are
 * tested on both sides with generated documents.
 */
#include "channel/download_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "channel/channel_texts.h"
#include "channel_fixture.h"
#include "net/net_fixture.h"

namespace vakro::channel {
namespace {

using Listing = std::expected<std::vector<std::string>, std::string>;
using Ids = std::vector<std::string>;

// Repeats one element count times, so the list gets long while its number of distinct products
// stays at one or none.
std::string releases_json(std::size_t count, std::string_view element) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) out += fmt::format("{}{}", i == 0 ? "" : ",", element);
  return out + "]";
}

std::string distinct_products(std::size_t count) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) {
    // Doubled braces come out as single ones: the first element is
    // {"product":"p0","channel":"beta"}.
    out += fmt::format(R"({}{{"product":"p{}","channel":"beta"}})", i == 0 ? "" : ",", i);
  }
  return out + "]";
}

// "p0" to "p{count-1}" in byte order, as a listing gives them.
Ids sorted_ids(std::size_t count) {
  Ids ids;
  for (std::size_t i = 0; i < count; ++i) ids.push_back(fmt::format("p{}", i));
  // Byte order is not numeric order: p10 comes before p2.
  std::ranges::sort(ids);
  return ids;
}

std::string catalog(std::string_view releases) {
  return fmt::format(R"({{"schema":1,"releases":{}}})", releases);
}

// The document is complete before the stray x, so only the trailing text can make it fail.
constexpr std::string_view kNotJson = R"({"schema":1,"releases":[]} x)";
// Equal to 1 as a number, but the schema has to be written as an integer.
constexpr std::string_view kSchemaFraction = R"({"schema":1.0,"releases":[]})";
constexpr std::string_view kSchemaText = R"({"schema":"1","releases":[]})";
constexpr std::string_view kSchemaNegative = R"({"schema":-1,"releases":[]})";
// Valid JSON, so it is reported as an unsupported schema and not as invalid JSON.
constexpr std::string_view kNotObject = "[1]";
constexpr std::string_view kNoReleases = R"({"schema":1})";
constexpr std::string_view kReleasesObject = R"({"schema":1,"releases":{}})";
// Skipped without failing the document: a number, ids with a capital, a dot or too great a length,
// and film, which names no channel. zeta matches beta despite the 3 in its list and is given once
// though listed twice. The unknown "extra" key and the space at the end are accepted.
constexpr std::string_view kSkippedElements =
    R"({"schema":1,"extra":true,"releases":[7,{"product":"Photo","channel":"beta"},{"product":"pdf.x","channel":"beta"},
    {"product":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","channel":"beta"},
    {"product":"film"},{"product":"zeta","channels":["stable",3,"beta"]},{"product":"audio","channel":"beta","channels":["stable"]},
    {"product":"zeta","channel":"beta"}]} )";

// The release limit counts raw elements: 8,193 zeros are refused for their number, though none is
// a product. The product limit counts distinct ids, so 8,192 mentions of "a" pass as one while 513
// different ids do not.
TEST(DownloadCatalogTest, ReadsTheDocumentForTheChannel) {
  const std::string beta(fixture::kIndexUrl);
  const struct {
    const char* name;
    std::string body;
    // The channel is taken from the path: .../channel/stable/index.json selects "stable", and a
    // bare index.json names none and is refused.
    std::string index_url;
    Listing expected;
  } rows[] = {
      {"trailing text", std::string(kNotJson), beta, std::unexpected("Invalid download catalog JSON")},
      {"schema 1.0", std::string(kSchemaFraction), beta,
       std::unexpected("Unsupported download catalog schema")},
      {"schema as text", std::string(kSchemaText), beta,
       std::unexpected("Unsupported download catalog schema")},
      {"negative schema", std::string(kSchemaNegative), beta,
       std::unexpected("Unsupported download catalog schema")},
      {"not an object", std::string(kNotObject), beta,
       std::unexpected("Unsupported download catalog schema")},
      {"no releases", std::string(kNoReleases), beta,
       std::unexpected("Download catalog has no release list")},
      {"releases not a list", std::string(kReleasesObject), beta,
       std::unexpected("Download catalog has no release list")},
      {"8,192 releases", catalog(releases_json(8192, R"({"product":"a","channel":"beta"})")), beta, Ids{"a"}},
      {"8,193 releases", catalog(releases_json(8193, "0")), beta,
       std::unexpected("Download catalog release limit exceeded")},
      {"no channel name", catalog("[]"), "index.json", std::unexpected("Invalid channel URL")},
      {"512 products", catalog(distinct_products(512)), beta, sorted_ids(512)},
      {"513 products", catalog(distinct_products(513)), beta,
       std::unexpected("Download catalog product limit exceeded")},
      {"bad elements skipped, matches sorted", std::string(kSkippedElements), beta, Ids{"audio", "zeta"}},
      {"either field names the channel", std::string(kSkippedElements),
       "https://d.example/channel/stable/index.json", Ids{"audio", "zeta"}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(parse_download_catalog(row.body, row.index_url), row.expected) << row.name;
  }
}

class CatalogListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.id = "daduded";
    model.repository_id = "vakro";
    // Ties the model product to the same index URL as the channel under test.
    model.source = feed::VakroChannel{channel.index_url};
    work.products = {model};
    work.known_products = {"daduded"};
  }

  feed::RepositoryProduct model{};
  ChannelSource channel{std::string(fixture::kIndexUrl), "key", "vakro"};
  RefreshWork work{};
};

// Five ids, five cases. covered has a channel entry and is left alone; daduded is a known product
// and gets the reason; elsewhere is known but has no row in work.products, so it gets nothing;
// fresh is new and gets a reason and a made product; unsupported keeps the refusal it already had.
TEST_F(CatalogListingTest, OnlyUncoveredIdsGetAReason) {
  work.known_products.insert("elsewhere");
  work.refusals["unsupported"] = "Unsupported repository source / x";
  work.known_products.insert("unsupported");
  feed::RepositoryProduct other = model;
  other.id = "unsupported";
  work.products.push_back(other);

  apply_catalog_listing({"covered", "daduded", "elsewhere", "fresh", "unsupported"}, {"covered"}, model,
                        channel, work);

  EXPECT_EQ(work.refusals, (RefusalMap{{"daduded", std::string(texts::kCatalogOnlyRefusal)},
                                       {"fresh", std::string(texts::kCatalogOnlyRefusal)},
                                       {"unsupported", "Unsupported repository source / x"}}));
  // Has to stop the test on a mismatch, since the lines below index into the list.
  ASSERT_EQ(work.made.size(), 1u);
  EXPECT_EQ(work.made[0].id, "fresh");
  EXPECT_EQ(work.made[0].status, "catalog-only");
  EXPECT_EQ(work.made[0].tagline,
            (model::Localized{"Listed in download catalog; awaiting a verified channel entry",
                              "مُدرج في فهرس التنزيلات؛ بانتظار إدراج موثّق في القناة"}));
  EXPECT_EQ(work.made[0].order, 2147483647);
  // Recording the new id as known is what keeps a later listing from making it again.
  EXPECT_TRUE(work.known_products.contains("fresh"));
}

// Both calls share one work: the first makes fresh, and the second, from another index, finds it
// already there.
TEST_F(CatalogListingTest, AnIdListedByTwoChannelsIsMadeOnce) {
  ChannelSource second = channel;
  second.index_url = "https://other.example/channel/beta/index.json";
  apply_catalog_listing({"fresh"}, {}, model, channel, work);
  apply_catalog_listing({"fresh"}, {}, model, second, work);
  EXPECT_EQ(work.made.size(), 1u);
}

class CatalogDiscoveryTest : public ::testing::Test, protected net::testing::ServerTest {
 protected:
  // The signature address is the index address with .sig added; the catalog is looked for under
  // the server's root.
  feed::FeedEndpoints endpoints() const {
    const std::string index = server.url("/channel/beta/index.json");
    return {server.url(""), index, index + ".sig"};
  }
  net::HttpAgents agents = net::testing::direct_agents();
};

TEST_F(CatalogDiscoveryTest, MissingCatalogListsNothing) {
  // A missing catalog is a success with an empty list, not an error, so a channel without one can
  // still be refreshed.
  EXPECT_EQ(discover_catalog_products(agents, endpoints()), Listing(std::in_place));
}

TEST_F(CatalogDiscoveryTest, ServedCatalogIsRead) {
  // Names the channel only through the "channels" list, with no single "channel" field.
  server.script("/catalog.json", {{.body = catalog(R"([{"product":"film","channels":["beta"]}])")}});
  EXPECT_EQ(discover_catalog_products(agents, endpoints()), Listing(Ids{"film"}));
}

}  // namespace
}  // namespace vakro::channel
