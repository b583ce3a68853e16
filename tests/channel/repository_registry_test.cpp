// The repository registry: settings changes, snapshot and the install refusals.
#include "channel/repository_registry.h"

#include <gtest/gtest.h>

#include "channel/repository_texts.h"
#include "channel_fakes.h"
#include "settings/repository_list.h"

namespace vakro::channel {
namespace {

using model::RepositoryConfig;
using model::RepositoryStatus;

RepositoryConfig added(std::string id, std::string url) {
  RepositoryConfig record{};
  record.id = std::move(id);
  record.public_key = "key-" + url;
  record.url = std::move(url);
  return record;
}

// The built-in record always takes index 0, so tests that edit or swap entries of the returned
// list address the others from index 1.
std::vector<RepositoryConfig> core_and(std::vector<RepositoryConfig> others) {
  std::vector<RepositoryConfig> list{settings::builtin_repository()};
  list.insert(list.end(), others.begin(), others.end());
  return list;
}

feed::RepositoryProduct product(std::string id, std::string repository) {
  feed::RepositoryProduct made{};
  made.id = std::move(id);
  made.repository_id = std::move(repository);
  return made;
}

class RegistryTest : public ::testing::Test {
 protected:
  // "extra" listing "tool", refreshed Ok, document valid around now.
  void refresh_with(RepositoryStatus status, std::vector<feed::RepositoryProduct> products) {
    // The change count is read together with the records it belongs to and handed back on commit,
    // which is what lets the commit through. The given status goes onto every record, the core one
    // included.
    auto configured = registry.configured_with_count();
    for (RepositoryConfig& record : configured.repositories) record.status = status;
    registry.clear_validity();
    // Only "extra" gets a validity window, from 10 before to 100 after `kNow`; the window tests
    // below count from these numbers.
    registry.record_validity("extra", fixture::kNow - 10, fixture::kNow + 100);
    // A failed ASSERT returns from this helper only, so the calling test would still run on after
    // it.
    ASSERT_TRUE(registry.commit_refresh(
        configured.change_count, {.repositories = configured.repositories, .products = std::move(products)}));
  }

  // The clock must stay declared before the registry, which is constructed from it. Tests move
  // `now` to change the outcome without another refresh.
  fixture::StillClock clock{};
  RepositoryRegistry registry{clock};
};

TEST_F(RegistryTest, StartsWithTheCoreRepositoryAlone) {
  EXPECT_EQ(registry.configured_repositories(), std::vector{settings::builtin_repository()});
  EXPECT_EQ(registry.repository_snapshot(), std::nullopt);
  EXPECT_EQ(registry.repository_status("anything"), std::nullopt);
}

TEST_F(RegistryTest, CountsOnlySettingsChanges) {
  const auto list =
      core_and({added("a", "https://a.example/r.json"), added("b", "https://b.example/r.json")});
  registry.set_repository_configs(list);
  const auto first = registry.configured_with_count().change_count;
  EXPECT_EQ(first, 1u);

  // A new display name and a new status leave the count at 1, and the list still compares as
  // unchanged against the one first set.
  auto renamed = list;
  renamed[1].name.en = "Renamed";
  renamed[1].status = RepositoryStatus::Ok;
  registry.set_repository_configs(renamed);
  EXPECT_EQ(registry.configured_with_count().change_count, first);
  EXPECT_TRUE(registry.repositories_unchanged(list));

  // The same two records in another order do count as a change: the count goes from 1 to 2.
  auto reordered = list;
  std::swap(reordered[1], reordered[2]);
  registry.set_repository_configs(reordered);
  EXPECT_EQ(registry.configured_with_count().change_count, first + 1);
  EXPECT_FALSE(registry.repositories_unchanged(list));
}

// Three rules are checked at once: the core record is moved to the front though it was sent
// second, it is enabled again though it was sent disabled, and of two records with the id "a" the
// first is kept. Three records go in, two come out.
TEST_F(RegistryTest, NormalisesTheListItIsSent) {
  RepositoryConfig core = settings::builtin_repository();
  core.enabled = false;
  registry.set_repository_configs(
      {added("a", "https://a.example/r.json"), core, added("a", "https://other.example/r.json")});
  const auto configured = registry.configured_repositories();
  ASSERT_EQ(configured.size(), 2u);
  EXPECT_TRUE(configured[0].core);
  EXPECT_TRUE(configured[0].enabled);
  EXPECT_EQ(configured[1].url, "https://a.example/r.json");
}

TEST_F(RegistryTest, PublicKeyOnlyOfAnEnabledRecord) {
  auto off = added("x", "https://x.example/r.json");
  off.enabled = false;
  registry.set_repository_configs(core_and({off, added("y", "https://y.example/r.json")}));
  EXPECT_EQ(registry.repository_public_key("x"), std::nullopt);
  EXPECT_EQ(registry.repository_public_key("y"), "key-https://y.example/r.json");
}

TEST_F(RegistryTest, CommitIsRefusedAfterASettingsChange) {
  const auto noted = registry.configured_with_count();
  // The settings change after the count was noted, so the commit carries an outdated count.
  // Nothing of it is applied: there is still no snapshot, and the two-record list is not replaced
  // by the noted single record.
  registry.set_repository_configs(core_and({added("a", "https://a.example/r.json")}));
  EXPECT_FALSE(registry.commit_refresh(noted.change_count, {.repositories = noted.repositories}));
  EXPECT_EQ(registry.snapshot(), std::nullopt);
  EXPECT_EQ(registry.configured_repositories().size(), 2u);
}

// An empty result means no refusal. That holds for "tool" and also for "unknown", which no product
// in the snapshot has. "lost" is refused because its repository id matches no configured record.
TEST_F(RegistryTest, RefusesByTheProductsRepository) {
  registry.set_repository_configs(core_and({added("extra", "https://e.example/r.json")}));
  auto gone = product("gone", "extra");
  gone.unlisted = true;
  auto odd = product("odd", "extra");
  odd.source = feed::Unsupported{};
  refresh_with(RepositoryStatus::Ok, {product("tool", "extra"), gone, odd, product("lost", "nowhere")});

  EXPECT_EQ(registry.repository_status("tool"), std::nullopt);
  EXPECT_EQ(registry.repository_status("unknown"), std::nullopt);
  EXPECT_EQ(registry.repository_status("gone"), texts::kNoLongerListed);
  EXPECT_EQ(registry.repository_status("odd"), "Not supported by this Vakro Launcher version");
  EXPECT_EQ(registry.repository_status("lost"), texts::kRepositoryDisabled);

  // The record keeps its id but has another address and key, and no refresh follows, so the
  // product accepted a moment ago is now refused.
  auto moved = core_and({added("extra", "https://moved.example/r.json")});
  registry.set_repository_configs(moved);
  EXPECT_EQ(registry.repository_status("tool"), texts::kRepositorySettingsChanged);
}

TEST_F(RegistryTest, ValidityWindowDecidesForAcceptedDocuments) {
  registry.set_repository_configs(core_and({added("extra", "https://e.example/r.json")}));
  refresh_with(RepositoryStatus::OfflineCached, {product("tool", "extra")});
  // The end of the window is exclusive: with an end of `kNow + 100`, 99 is accepted and 100 has
  // expired.
  clock.now = fixture::kNow + 99;
  EXPECT_EQ(registry.repository_status("tool"), std::nullopt);
  clock.now = fixture::kNow + 100;
  EXPECT_EQ(registry.repository_status("tool"), texts::kRepositoryExpired);

  // A start in the future is tolerated up to 300 ahead of the clock; 301 gives the expired text.
  // The new window applies at once, without another commit.
  registry.record_validity("extra", fixture::kNow + 300, fixture::kNow + 1000);
  clock.now = fixture::kNow;
  EXPECT_EQ(registry.repository_status("tool"), std::nullopt);
  registry.record_validity("extra", fixture::kNow + 301, fixture::kNow + 1000);
  EXPECT_EQ(registry.repository_status("tool"), texts::kRepositoryExpired);
}

TEST_F(RegistryTest, ANonCoreFailureGivesItsStatusLabel) {
  registry.set_repository_configs(core_and({added("extra", "https://e.example/r.json")}));
  // The window recorded by the helper still covers `kNow`, so the refusal comes from the status
  // alone.
  refresh_with(RepositoryStatus::SignatureInvalid, {product("tool", "extra")});
  EXPECT_EQ(registry.repository_status("tool"), "Signature not valid");
}

}  // namespace
}  // namespace vakro::channel
