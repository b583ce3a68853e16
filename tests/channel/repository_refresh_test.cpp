// The repository refresh against repositories served on 127.0.0.1.
#include "channel/repository_refresh.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "base/log.h"
#include "catalog/brand.h"
#include "catalog/builtin_catalog.h"
#include "catalog/runtime_catalog.h"
#include "channel/repository_cache.h"
#include "channel/repository_icons.h"
#include "channel/repository_texts.h"
#include "feed/repository_merge.h"
#include "net/capped_fetch.h"
#include "platform/atomic_file.h"
#include "platform/bounded_read.h"
#include "platform/private_files.h"
#include "repository_fixture.h"
#include "settings/repository_list.h"
#include "support/large_repository.h"
#include "support/patience.h"

namespace vakro::channel {
namespace {

namespace fs = std::filesystem;
using model::RepositoryStatus;
using testing::Reply;

// Drives whole refreshes of the core repository and of signed ones served locally, then checks the
// snapshot, the registry and the files left behind. The core repository cannot be reached in these
// tests, so it contributes the built-in products, and this count is the base for the expected
// totals. Tests publish documents, refresh, and often take the server down or change the clock
// before refreshing again. Clock, registry and data folder live as long as the test, which is how
// a later refresh finds an earlier one's cache. The tests with threads hold one reply back to fix
// the order in which repositories finish.
const std::size_t kBuiltinCount = catalog::builtin_catalog_products().size();

class RefreshTest : public fixture::RepositoryTest {
 protected:
  // Results keep the configured order, so the core repository is at index 0 and extra at index 1
  // until a test sets other configurations.
  RefreshTest() { registry.set_repository_configs({settings::builtin_repository(), extra.config()}); }

  // The context is built on each call, so variables set between two refreshes take effect in the
  // second.
  RepositorySnapshot refresh() { return refresh_repositories(agents, data, {}, context()); }
  static const model::RepositoryConfig& extra_of(const RepositorySnapshot& result) {
    // Uses at(), so a snapshot without a second repository fails with an exception and not with a
    // read past the end.
    return result.repositories.at(1);
  }
  static bool lists(const RepositorySnapshot& result, std::string_view id) {
    return std::ranges::find(result.products, id, &feed::RepositoryProduct::id) != result.products.end();
  }
};

TEST_F(RefreshTest, FreshDocumentIsAcceptedAndCached) {
  extra.publish({"tool", "kit"});
  const RepositorySnapshot result = refresh();

  const auto& record = extra_of(result);
  EXPECT_EQ(record.status, RepositoryStatus::Ok);
  EXPECT_EQ(record.last_refresh, fixture::kNow);
  EXPECT_EQ(record.product_count, 2u);
  EXPECT_EQ(record.name.en, "Extra");
  EXPECT_TRUE(lists(result, "tool") && lists(result, "kit"));
  // With the core repository out of reach the built-in products stand in for it, and the two
  // published ones are added to them.
  EXPECT_EQ(result.products.size(), kBuiltinCount + 2);
  // The refresh stores the very snapshot it returns, so readers of the registry and the caller see
  // the same state.
  EXPECT_EQ(registry.snapshot(), result);
  // No status is given for a product whose repository was accepted.
  EXPECT_EQ(registry.repository_status("tool"), std::nullopt);

  const auto cache = platform::read_bounded(repository_cache_path(data, extra.config()),
                                            {.max_bytes = kMaxRepositoryCacheBytes});
  ASSERT_TRUE(cache);
  const auto cached = decode_cached_repository(*cache);
  ASSERT_TRUE(cached);
  // The cache keeps the document as it was served, byte for byte, because the signature covers
  // exactly these bytes and is checked against them.
  EXPECT_EQ(cached->body, extra.document({"tool", "kit"}));
  EXPECT_TRUE(cached->signature.has_value());
}

// A cache that holds the fetched texts already is not written again; a
// changed document replaces it.
TEST_F(RefreshTest, AnUnchangedDocumentLeavesItsCacheAsItWas) {
  const fs::path cache = repository_cache_path(data, extra.config());
  // The inode number tells a rewritten file from an untouched one even when the contents are
  // equal, since the writer puts a new file in place of the old one. Zero stands for a missing
  // file.
  const auto inode = [&] {
    struct stat status {};
    return ::stat(cache.c_str(), &status) == 0 ? status.st_ino : 0;
  };
  // An unreadable file gives an empty string here, which then fails the comparison with the
  // published document.
  const auto cached_body = [&] {
    const auto text = platform::read_bounded(cache, {.max_bytes = kMaxRepositoryCacheBytes});
    return text ? decode_cached_repository(*text).value().body : std::string();
  };
  extra.publish({"tool"});
  ASSERT_EQ(extra_of(refresh()).status, RepositoryStatus::Ok);
  const ino_t written = inode();
  ASSERT_NE(written, 0u);
  // Time moves on between the two refreshes, so the unchanged inode shows that a later refresh
  // time alone is no reason to write.
  clock.now += 600;
  EXPECT_EQ(extra_of(refresh()).status, RepositoryStatus::Ok);
  EXPECT_EQ(inode(), written);
  EXPECT_EQ(cached_body(), extra.document({"tool"}));

  // A second product changes the document and its signature, so this refresh has to replace the
  // file.
  extra.publish({"tool", "kit"});
  EXPECT_EQ(extra_of(refresh()).status, RepositoryStatus::Ok);
  EXPECT_NE(inode(), written);
  EXPECT_EQ(cached_body(), extra.document({"tool", "kit"}));
}

TEST_F(RefreshTest, FailingCoreRepositoryGivesTheBuiltInProducts) {
  // Nothing is published for extra either, so the total holds the built-in products alone.
  const RepositorySnapshot result = refresh();
  EXPECT_EQ(result.repositories.at(0).status, RepositoryStatus::Offline);
  EXPECT_EQ(result.repositories.at(0).product_count, kBuiltinCount);
  // The plain number makes a change of the built-in catalogue show up here, where a comparison
  // with kBuiltinCount alone would follow it silently.
  EXPECT_EQ(kBuiltinCount, 16u);
  EXPECT_EQ(result.products.size(), 16u);
}

TEST_F(RefreshTest, UnreachableRepositoryFallsBackToItsCache) {
  extra.publish({"tool"});
  (void)refresh();
  clock.now += 600;
  extra.go_offline();
  const RepositorySnapshot result = refresh();
  EXPECT_EQ(extra_of(result).status, RepositoryStatus::OfflineCached);
  // Although the clock is 600 seconds further on, the record keeps the time of the refresh that
  // really reached the repository.
  EXPECT_EQ(extra_of(result).last_refresh, fixture::kNow);
  EXPECT_TRUE(lists(result, "tool"));
}

TEST_F(RefreshTest, CacheProblemsSetTheStatus) {
  extra.go_offline();
  // Without a cache to fall back on, the repository is plainly offline.
  EXPECT_EQ(extra_of(refresh()).status, RepositoryStatus::Offline);

  const fs::path cache = repository_cache_path(data, extra.config());
  fs::create_directories(cache.parent_path());
  // Valid JSON, but without the required body, so it cannot be decoded. A cache that is there and
  // unusable gives Unsupported, unlike a missing one.
  std::ofstream(cache) << R"({"products":[]})";
  const RepositorySnapshot result = refresh();
  EXPECT_EQ(extra_of(result).status, RepositoryStatus::Unsupported);
  EXPECT_EQ(result.products.size(), kBuiltinCount);
}

TEST_F(RefreshTest, CachedDocumentNeedsItsIconsOnDisk) {
  extra.publish({"tool"});
  (void)refresh();
  // Removes the icons and leaves the cached document and its signature in place.
  fs::remove_all(data / "repositories" / "icons");
  extra.go_offline();
  // A document from the cache may take its icons only from disk. With them gone the cache cannot
  // be used, and the status is the same as with no cache at all.
  EXPECT_EQ(extra_of(refresh()).status, RepositoryStatus::Offline);
}

TEST_F(RefreshTest, FreshDocumentWithAMissingIconIsUnsupported) {
  extra.publish({"tool"});
  server.script("/icons/tool.svg", {Reply{.status = 404}});
  const RepositorySnapshot result = refresh();
  // The repository did answer, so a missing icon counts against its content and not as being
  // offline. None of its products are taken.
  EXPECT_EQ(extra_of(result).status, RepositoryStatus::Unsupported);
  EXPECT_FALSE(lists(result, "tool"));
}

TEST_F(RefreshTest, MissingSignatureFollowsAllowUnsigned) {
  extra.publish({"tool"});
  // Replaces the good signature that publish() has just scripted.
  server.script(extra.path() + ".sig", {Reply{.status = 404}});
  RepositorySnapshot result = refresh();
  EXPECT_EQ(extra_of(result).status, RepositoryStatus::SignatureInvalid);
  EXPECT_FALSE(result.unsigned_accepted);

  variables["VEZUZORARI_ALLOW_UNSIGNED"] = "1";
  result = refresh();
  EXPECT_EQ(extra_of(result).status, RepositoryStatus::Ok);
  // The snapshot carries this flag so that a caller can tell an unsigned acceptance from a
  // verified one, as the status is Ok in both cases.
  EXPECT_TRUE(result.unsigned_accepted);
}

// Repositories refresh side by side, yet each is verified on its own and
// the result is taken in the configured order: the first repository keeps
// the product that the last lists too, whichever finishes first, and a
// failing or forged one in between costs only itself.
enum class Serving : std::uint8_t { Signed, Failing, ForgedSignature };

// One repository of the overlap test: how it is served, and the status, products and conflicts its
// record must end with. A product that it lists but does not contribute was lost to an earlier
// repository or refused with its document.
struct Overlapping {
  std::string_view id;
  Serving serving;
  std::vector<std::string> products;
  RepositoryStatus status;
  std::vector<std::string> contributed{};
  std::vector<std::string> conflicts{};
};

TEST_F(RefreshTest, OverlappingRefreshesKeepTheConfiguredOrderAndTheirOwnVerdicts) {
  // "shared" is listed by the first row and the last. The first is configured earlier and keeps
  // it, so the last one contributes "last-tool" alone and records the conflict as "shared (slow)",
  // naming the product and its holder.
  const Overlapping rows[] = {
      {.id = "slow",
       .serving = Serving::Signed,
       .products = {"slow-tool", "shared"},
       .status = RepositoryStatus::Ok,
       .contributed = {"slow-tool", "shared"}},
      {.id = "failing",
       .serving = Serving::Failing,
       .products = {"lost-tool"},
       .status = RepositoryStatus::Offline},
      {.id = "forged",
       .serving = Serving::ForgedSignature,
       .products = {"forged-tool"},
       .status = RepositoryStatus::SignatureInvalid},
      {.id = "last",
       .serving = Serving::Signed,
       .products = {"last-tool", "shared"},
       .status = RepositoryStatus::Ok,
       .contributed = {"last-tool"},
       .conflicts = {"shared (slow)"}},
  };
  // Has a key of its own. Its signature over the right document is well formed and fails only
  // because it was made with the wrong key.
  const fixture::ServedRepository forger{server, "forger"};
  std::vector<std::unique_ptr<fixture::ServedRepository>> served;
  std::vector<model::RepositoryConfig> configured{settings::builtin_repository()};
  for (const Overlapping& row : rows) {
    auto& repository =
        served.emplace_back(std::make_unique<fixture::ServedRepository>(server, std::string(row.id)));
    // Publishes a good repository first; the two lines after it then spoil what the row asks for.
    repository->publish(row.products);
    if (row.serving == Serving::Failing) repository->go_offline();
    if (row.serving == Serving::ForgedSignature)
      server.script(repository->path() + ".sig",
                    {Reply{.body = forger.signature_of(repository->document(row.products))}});
    configured.push_back(repository->config());
  }
  // One repository's document is held until the other has written its
  // cache, its last step: a helper asks for "/release" once that file is
  // there, and the held reply waits for that request.
  server.script("/release", {Reply{.body = "go"}});
  struct Held {
    std::size_t held;
    std::size_t until;
  };
  std::optional<RepositorySnapshot> first;
  // Runs the same rows twice with the finishing order reversed: first row 0 waits for row 3, then
  // row 3 waits for row 0. The result must not depend on it.
  for (const Held order :
       {Held{.held = 0, .until = std::size(rows) - 1}, Held{.held = std::size(rows) - 1, .until = 0}}) {
    SCOPED_TRACE(::testing::Message()
                 << rows[order.held].id << " answers once " << rows[order.until].id << " is done");
    // Both documents are scripted again in each round, or the reply held in the first round would
    // still be held in the second.
    for (std::size_t n : {order.held, order.until}) {
      server.script(served[n]->path(), {Reply{.body = served[n]->document(rows[n].products),
                                              .held_until_requested = n == order.held ? "/release" : ""}});
    }
    // A fresh folder per round matters for the waiting: a cache left from the round before would
    // make the helper release the held reply at once.
    platform::testing::TemporaryFolder own_data;
    RepositoryRegistry own_registry{clock};
    own_registry.set_repository_configs(configured);
    const RepositoryContext own_context{
        .registry = own_registry, .clock = clock, .environment = net::testing::fed_environment(variables)};
    const fs::path written = repository_cache_path(own_data.path(), served[order.until]->config());
    // Declared after the folder and the registry, so the thread is stopped and joined before they
    // are destroyed. The stop request ends the wait if the cache never appears, for example after
    // a failed refresh.
    const std::jthread releaser([&](const std::stop_token& stop) {
      while (!stop.stop_requested() && !fs::exists(written))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      (void)net::fetch_body_capped(agents, server.url("/release"), 16);
    });

    const RepositorySnapshot result = refresh_repositories(agents, own_data.path(), {}, own_context);

    // One more than the rows, because the core repository leads the list. This is also why row n
    // is found at index n + 1 below.
    ASSERT_EQ(result.repositories.size(), std::size(rows) + 1);
    EXPECT_EQ(result.repositories.at(0).id, model::kCoreRepositoryId);
    for (std::size_t n = 0; n < std::size(rows); ++n) {
      const Overlapping& row = rows[n];
      SCOPED_TRACE(row.id);
      const model::RepositoryConfig& record = result.repositories.at(n + 1);
      EXPECT_EQ(record.id, row.id);
      EXPECT_EQ(record.status, row.status);
      EXPECT_EQ(record.conflicts, row.conflicts);
      for (const std::string& product : row.products) {
        const auto found = std::ranges::find(result.products, product, &feed::RepositoryProduct::id);
        const bool contributed = std::ranges::find(row.contributed, product) != row.contributed.end();
        if (contributed) {
          ASSERT_NE(found, result.products.end()) << product;
          EXPECT_EQ(found->repository_id, row.id) << product;
          EXPECT_EQ(own_registry.repository_status(product), std::nullopt) << product;
        } else if (found != result.products.end()) {
          // A product that was lost may still be in the catalogue, but then it must belong to
          // another repository, as "shared" belongs to "slow" when the row is "last".
          EXPECT_NE(found->repository_id, row.id) << product;
        }
      }
    }
    // The three are "slow-tool", "shared" and "last-tool".
    EXPECT_EQ(result.products.size(), kBuiltinCount + 3);
    EXPECT_EQ(own_registry.snapshot(), result);
    // Each run has a data folder of its own, and so its own icon paths.
    RepositorySnapshot compared = result;
    for (feed::RepositoryProduct& product : compared.products) product.icon_path.reset();
    if (first) {
      // The second round must equal the first in everything but the icon paths, including the
      // order of the products.
      EXPECT_EQ(compared, *first);
    } else {
      first = std::move(compared);
    }
  }
}

// A repository's validity window is recorded as soon as it and every
// repository before it in the configured order are done, while a slower
// one is still being refreshed; one configured after the slower one waits
// for it, and a repository whose document is refused or cannot be had
// (the core one is out of reach here) gets none.
TEST_F(RefreshTest, ValidityIsRecordedInTheConfiguredOrderWhileASlowerRepositoryRuns) {
  fixture::ServedRepository early{server, "early"};
  fixture::ServedRepository forged{server, "forged"};
  fixture::ServedRepository slow{server, "slow"};
  fixture::ServedRepository after{server, "after"};
  const fixture::ServedRepository forger{server, "forger"};
  // Each gets one product named after its id, so "forged" lists "forged-tool", the same document
  // that the forger signs below.
  for (fixture::ServedRepository* repository : {&early, &forged, &slow, &after})
    repository->publish({repository->config().id + "-tool"});
  server.script(forged.path() + ".sig",
                {Reply{.body = forger.signature_of(forged.document({"forged-tool"}))}});
  // Held until the test itself asks for "/release", which keeps this repository unfinished while
  // the registry is examined.
  server.script(slow.path(),
                {Reply{.body = slow.document({"slow-tool"}), .held_until_requested = "/release"}});
  server.script("/release", {Reply{.body = "go"}});
  registry.set_repository_configs(
      {settings::builtin_repository(), early.config(), forged.config(), slow.config(), after.config()});

  std::optional<RepositorySnapshot> result;
  // The refresh runs on a thread of its own because it cannot return while the reply is held. It
  // writes result, which may be read only after the join.
  std::jthread refreshing([&] { result = refresh(); });
  const std::pair<std::int64_t, std::int64_t> window{fixture::kCreated, fixture::kExpires};
  const auto recorded = [&](std::string_view id) { return registry.recorded_validity(id); };
  // One limit for both waits below, so a refresh that never gets there ends in failed expectations
  // and not in an endless loop.
  const test_support::Patience patience;
  while (!recorded("early") && patience.lasts()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // "after" is done once its cache is written, its last step, when the
  // refresh has a worker to spare beside the held one.
  const fs::path after_cache = repository_cache_path(data, after.config());
  // With a single worker the held repository blocks the ones behind it, so waiting for this cache
  // would only use up the time.
  while (repository_refresh_workers() > 1 && !fs::exists(after_cache) && patience.lasts())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(recorded("early"), window);
  EXPECT_EQ(recorded("slow"), std::nullopt);
  // Even with its cache written, "after" has no window yet, because "slow" comes before it in the
  // configured order.
  EXPECT_EQ(recorded("after"), std::nullopt);
  (void)net::fetch_body_capped(agents, server.url("/release"), 16);
  // Joins before result is read. The request above has to come first, or the refresh would still
  // be waiting for it.
  refreshing.join();

  ASSERT_TRUE(result);
  // Index 0 is the core repository, 1 "early", 2 "forged", 3 "slow" and 4 "after".
  EXPECT_EQ(result->repositories.at(2).status, RepositoryStatus::SignatureInvalid);
  EXPECT_EQ(result->repositories.at(3).status, RepositoryStatus::Ok);
  // Once the slow one is done, it and the one waiting behind it are recorded too. The forged one
  // in between did not hold them up.
  for (const std::string_view id : {"early", "slow", "after"}) EXPECT_EQ(recorded(id), window) << id;
  for (const std::string_view id : {model::kCoreRepositoryId, std::string_view("forged")})
    EXPECT_EQ(recorded(id), std::nullopt) << id;
}

TEST_F(RefreshTest, DisabledRepositoryKeepsItsCounts) {
  auto off = extra.config();
  off.enabled = false;
  off.product_count = 3;
  off.last_refresh = 42;
  registry.set_repository_configs({settings::builtin_repository(), off});
  const RepositorySnapshot result = refresh();
  EXPECT_EQ(extra_of(result).status, RepositoryStatus::Disabled);
  // A disabled repository is not contacted, so its count and refresh time are carried over from
  // the configuration and not set to zero.
  EXPECT_EQ(extra_of(result).product_count, 3u);
  EXPECT_EQ(extra_of(result).last_refresh, 42);
  EXPECT_TRUE(server.requests().empty());
}

// The largest signed repository there is, as a maker publishes it, fills
// the catalogue in force to its cap: the built-in products, then the
// repository's in its order, each with its own icon; offline, its cache
// gives the same.
TEST_F(RefreshTest, TheLargestSignedRepositoryFillsTheCatalogueFreshAndFromItsCache) {
  const test_support::MadeUpRepository many = test_support::made_up_repository(
      "many", feed::kMaxRepositoryProducts, server.url(""), fixture::kCreated, fixture::kExpires);
  model::RepositoryConfig config{};
  config.id = many.id;
  config.url = server.url("/many.json");
  config.public_key = many.public_key;
  registry.set_repository_configs({settings::builtin_repository(), config});
  server.script("/many.json", {Reply{.body = many.document}});
  server.script("/many.json.sig", {Reply{.body = many.signature}});
  // Every icon has to be served, since a single missing one would make the whole document
  // unsupported.
  for (const auto& [path, bytes] : many.icons) server.script(path, {Reply{.body = bytes}});

  const RepositorySnapshot fresh = refresh();
  EXPECT_EQ(fresh.repositories.at(1).status, RepositoryStatus::Ok);
  // The record counts what the repository lists, even though the cap leaves some of it out of the
  // merged products.
  EXPECT_EQ(fresh.repositories.at(1).product_count, feed::kMaxRepositoryProducts);
  ASSERT_EQ(fresh.products.size(), catalog::kMaxCatalogProducts);
  // The built-in products come first and take their places under the cap; the repository gets what
  // remains.
  const std::size_t taken = catalog::kMaxCatalogProducts - kBuiltinCount;
  EXPECT_TRUE(lists(fresh, test_support::made_up_product_id(0)));
  // The last product that fits, followed by the first that does not. Together they show that the
  // repository's products are taken from the front, in its own order.
  EXPECT_TRUE(lists(fresh, test_support::made_up_product_id(taken - 1)));
  EXPECT_FALSE(lists(fresh, test_support::made_up_product_id(taken)));

  // Makes the merged products the catalogue in force, which current_brand() then reads.
  ASSERT_TRUE(apply_repository_catalog(fresh.products).has_value());
  const catalog::Brand& brand = catalog::current_brand();
  EXPECT_EQ(brand.products.size() + 1, catalog::kMaxCatalogProducts);  // and the launcher's own row
  std::size_t own_icons = 0;
  for (std::size_t i = 0; i < taken; ++i) {
    const std::string id = test_support::made_up_product_id(i);
    const auto icon = std::ranges::find(brand.icons, id, &catalog::BrandIcon::id);
    // Adds one for each product whose icon is found under its id with its own bytes, so a missing
    // icon or two exchanged ones would lower the sum.
    own_icons += icon != brand.icons.end() &&
                 std::string(icon->bytes.begin(), icon->bytes.end()) == test_support::made_up_icon(i);
  }
  EXPECT_EQ(own_icons, taken);

  clock.now += 600;
  // Document and signature fail and the icons stay served; an offline fallback reads those from
  // disk anyway.
  server.script("/many.json", {Reply{.status = 500}});
  server.script("/many.json.sig", {Reply{.status = 500}});
  const RepositorySnapshot cached = refresh();
  EXPECT_EQ(cached.repositories.at(1).status, RepositoryStatus::OfflineCached);
  // Document, signature and icons come from disk now and must go through the same merge and the
  // same cap.
  EXPECT_EQ(cached.products, fresh.products);
}

TEST_F(RefreshTest, ChannelProductsJoinTheSnapshot) {
  extra.publish({"tool"});
  RepositorySnapshot result = refresh();
  // Shares its id with a product that the repository has already given, under another name, to
  // show which of the two wins.
  feed::RepositoryProduct listed{};
  listed.id = "tool";
  listed.repository_id = "extra";
  listed.name = "from the channel";
  feed::RepositoryProduct made{};
  made.id = "brand-new";
  made.repository_id = "extra";

  EXPECT_EQ(apply_repository_products(registry, result, {listed, made}), std::nullopt);
  // The product already in the snapshot keeps its own data; the channel may add products but not
  // replace them.
  EXPECT_EQ(std::ranges::find(result.products, "tool", &feed::RepositoryProduct::id)->name, "tool");
  EXPECT_TRUE(lists(result, "brand-new"));
  // An added product is also marked as new, and comes after those marked before it.
  EXPECT_EQ(result.new_product_ids.back(), "brand-new");
  EXPECT_EQ(registry.snapshot(), result);

  // The configured repositories change after the snapshot was made, so it no longer describes
  // them.
  registry.set_repository_configs({settings::builtin_repository()});
  auto stale = result;
  EXPECT_EQ(apply_repository_products(registry, stale, {}), texts::kRefreshAgain);
  // A refused call leaves the last stored snapshot in the registry.
  EXPECT_EQ(registry.snapshot(), result);
}

TEST_F(RefreshTest, ChannelProductsStopAtTheLimit) {
  RepositorySnapshot result = refresh();
  while (result.products.size() < feed::kMaxMergedProducts) {
    // Copies a real product up to the limit and gives each copy an id of its own. The size is read
    // after the append, so with 16 products at the start the first one is "filler-17".
    result.products.push_back(result.products.front());
    result.products.back().id = fmt::format("filler-{}", result.products.size());
  }
  feed::RepositoryProduct made{};
  made.id = "one-more";
  // The registry still holds the refresh result without the fillers, as they were added to the
  // local copy. A refused call must not store that copy.
  const auto before = registry.snapshot();
  EXPECT_EQ(apply_repository_products(registry, result, {made}), texts::kProductLimitReached);
  EXPECT_EQ(registry.snapshot(), before);
}

// Every file below `folder`, links not followed; none for a missing folder.
std::set<std::string> files_below(const fs::path& folder) {
  // Folders and links are listed as well as files, so even an empty folder made by a refresh would
  // show in the comparison.
  std::set<std::string> found;
  std::error_code error;
  // The error code keeps a missing folder from throwing: the loop then ends before its first step
  // and the set stays empty.
  for (fs::recursive_directory_iterator at(folder, error), end; !error && at != end; at.increment(error))
    found.insert(at->path().lexically_relative(folder).string());
  return found;
}

// The data folder, "repositories" and "icons" are the launcher's own: a
// link planted on one of them, or a data folder that another user owns, is
// never written through or into. The refusal is logged once, naming the
// folder, and the refresh goes on without what could not be kept: a
// repository whose icons are in place is accepted without its cache, one
// whose icon cannot be kept is not.
struct PlantedFolder {
  std::string_view name;
  std::string_view refused;  // below the data home
  bool foreign = false;      // the data folder is another user's
  std::function<void(const fs::path& data, const fs::path& elsewhere)> plant;
  RepositoryStatus status;
};

TEST_F(RefreshTest, NothingIsWrittenThroughALinkOrIntoAnotherUsersDataFolder) {
  extra.publish({"tool"});
  const std::string tool_icon = fixture::icon_bytes("tool");
  const std::string icon_name = feed::sha256_hex(tool_icon) + ".svg";
  const PlantedFolder rows[] = {
      {.name = "the data folder is a link",
       .refused = "VeZuzorari",
       .plant = [](const fs::path& data,
                   const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, data); },
       .status = RepositoryStatus::Unsupported},
      {.name = "repositories is a link, the icon in place behind it",
       .refused = "VeZuzorari/repositories",
       .plant =
           [&](const fs::path& data, const fs::path& elsewhere) {
             fs::create_directories(data);
             fs::create_directories(elsewhere / "icons");
             // The file has the icon's right bytes and digest name, so the icon can be read
             // through the link and needs no write. That is why this row alone ends with Ok,
             // though without a cache.
             std::ofstream(elsewhere / "icons" / icon_name, std::ios::binary) << tool_icon;
             fs::create_directory_symlink(elsewhere, data / "repositories");
           },
       .status = RepositoryStatus::Ok},
      {.name = "icons is a link",
       .refused = "VeZuzorari/repositories/icons",
       .plant =
           [](const fs::path& data, const fs::path& elsewhere) {
             // Real folders down to the last step, so the link is met at "icons" and not earlier.
             fs::create_directories(data / "repositories");
             fs::create_directory_symlink(elsewhere, data / "repositories" / "icons");
           },
       .status = RepositoryStatus::Unsupported},
      {.name = "the data folder is another user's",
       .refused = "VeZuzorari",
       .foreign = true,
       .plant = [](const fs::path& data, const fs::path&) { fs::create_directories(data); },
       .status = RepositoryStatus::Unsupported},
  };
  for (const PlantedFolder& row : rows) {
    SCOPED_TRACE(row.name);
    platform::testing::TemporaryFolder home;
    platform::testing::Environment environment;
    // Set before the refresh, so that the folder under test is the launcher's own data folder,
    // "share/VeZuzorari", and falls under the rule for its own folders.
    environment.set("XDG_DATA_HOME", (home.path() / "share").c_str());
    const fs::path data = home.path() / "share" / "VeZuzorari";
    const fs::path elsewhere = home.path() / "elsewhere";
    // Makes the parent only. The data folder itself is left to plant, which could not put a link
    // where a folder already stands.
    fs::create_directories(home.path() / "share");
    fs::create_directories(elsewhere);
    row.plant(data, elsewhere);
    // Only root can give a folder away; another user makes this user's
    // folders read as someone else's instead.
    std::optional<platform::ExpectedOwnerForTests> other_owner;
    if (row.foreign) {
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
      } else {
        // Any id other than the current one will do, as the folder then no longer appears to
        // belong to this user.
        other_owner.emplace(::geteuid() + 1);
      }
    }
    // Listed after planting, so the planted files count as present and the comparison shows what
    // the refresh itself added or removed.
    const std::set<std::string> behind = files_below(elsewhere);
    const std::set<std::string> inside = files_below(data);

    // Starts after the setup, so the records it holds come from this one refresh.
    const log::Capture capture;
    const RepositorySnapshot result = refresh_repositories(agents, data, {}, context());
    // Ends the pretended ownership before the checks and before the temporary folders are removed.
    other_owner.reset();

    EXPECT_EQ(files_below(elsewhere), behind);
    EXPECT_EQ(files_below(data), inside);
    const fs::path refused = home.path() / "share" / row.refused;
    const auto refusals = std::ranges::count_if(capture.records(), [](const log::Record& record) {
      return record.target == platform::kFilesLogTarget;
    });
    // Icon and cache both belong below the refused folder, yet the refusal may be logged once per
    // refresh and not once per file.
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(capture.contains(
        log::Level::Warn, platform::kFilesLogTarget,
        fmt::format("The folder {} {}", refused.string(),
                    row.foreign ? "belongs to another user." : "must be a real directory, not a link.")));
    EXPECT_EQ(extra_of(result).status, row.status);
    // Built-in products need nothing from the data folder, so a refused one does not cost them.
    EXPECT_EQ(result.repositories.at(0).product_count, kBuiltinCount);
  }
}

}  // namespace
}  // namespace vakro::channel
