/*
 * Checks how a stored repository list is repaired in place. Most tests build a list with other(),
 * pass it to ensure_core_repository and compare either the whole records or just the ids in their
 * final order. The record from builtin_repository() is the reference: the repaired list begins
 * with an entry that has its id, address and key, and the remaining entries follow in stored order
 * unless a rule drops them.
 */
#include "settings/repository_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "identity/maker.h"

namespace vakro::settings {
namespace {

const std::string kBuiltinUrl = "https://" + std::string(identity::kDownloadHost) + "/repo/vakro.json";

RepositoryConfig other(std::string id, std::string url = {}) {
  RepositoryConfig config;
  config.url = url.empty() ? "https://" + id + ".example/repo.json" : std::move(url);
  config.id = std::move(id);
  config.name = {config.id, config.id};
  return config;
}

std::vector<std::string> ids(const std::vector<RepositoryConfig>& list) {
  std::vector<std::string> out;
  for (const RepositoryConfig& config : list) out.push_back(config.id);
  return out;
}

TEST(BuiltinRepository, IsTheMakersDocumentPinnedToTheBuiltInKey) {
  const RepositoryConfig builtin = builtin_repository();
  EXPECT_EQ(builtin.id, "vakro");
  EXPECT_EQ(builtin.name, (Localized{"Vakro repository", "مستودع Vakro"}));
  EXPECT_EQ(builtin.url, kBuiltinUrl);
  EXPECT_EQ(builtin.public_key, identity::kBuiltinKey);
  EXPECT_EQ(builtin.public_key.size(), 88u);
  EXPECT_TRUE(builtin.enabled);
  EXPECT_TRUE(builtin.core);
  EXPECT_EQ(builtin.product_count, 0u);
  EXPECT_FALSE(builtin.last_refresh.has_value());
  EXPECT_EQ(builtin.status, RepositoryStatus::Offline);
  EXPECT_TRUE(builtin.conflicts.empty());
}

TEST(EnsureCoreRepository, AnEmptyListGetsTheBuiltInEntry) {
  std::vector<RepositoryConfig> list;
  ensure_core_repository(list);
  EXPECT_EQ(list, std::vector<RepositoryConfig>{builtin_repository()});
}

// The stored core entry is recognised by id and address together, and it moves to the front even
// though an impostor with the same id comes before it.
TEST(EnsureCoreRepository, NormalisesAMixedList) {
  RepositoryConfig stored_core = builtin_repository();
  stored_core.name = {"Renamed", "مُعاد"};
  stored_core.public_key = "another key";
  stored_core.enabled = false;
  stored_core.core = false;
  stored_core.status = RepositoryStatus::Ok;
  stored_core.product_count = 12;
  stored_core.last_refresh = 1'700'000'000;
  stored_core.conflicts = {"p (vakro)", "q (vakro)"};

  RepositoryConfig flagged_core = other("flagged");
  flagged_core.core = true;

  // Apart from the repeats, entries fall out for a core flag on another id, an upper-case letter,
  // an underscore, 65 characters or an empty id. The 64-character id stays, so 64 is the longest
  // accepted.
  std::vector<RepositoryConfig> list{
      other("vakro", "https://elsewhere.example/vakro.json"),  // the core id at another address
      other("first"),
      stored_core,
      flagged_core,
      other("Extra"),
      other("a_b"),
      other(std::string(65, 'a')),
      other(""),
      other("first", "https://first-again.example/repo.json"),   // repeated id
      other("same-address", "https://first.example/repo.json"),  // repeated address
      other("builtin-address", kBuiltinUrl),
      other(std::string(64, 'b')),
  };
  for (int i = 0; i < 20; ++i) list.push_back(other("r" + std::to_string(i)));

  ensure_core_repository(list);

  // Name, status, count, refresh time and conflicts survive from the stored entry. Key, enabled
  // and core are forced back to the built-in values.
  RepositoryConfig expected_core = stored_core;
  expected_core.public_key = identity::kBuiltinKey;
  expected_core.enabled = true;
  expected_core.core = true;
  ASSERT_EQ(list.size(), 16u);
  EXPECT_EQ(list[0], expected_core);
  // The list is cut at 16 entries: the core, "first" and the 64-character id leave room for 13 of
  // the 20 numbered ones, r0 to r12.
  std::vector<std::string> expected_ids{"vakro", "first", std::string(64, 'b')};
  for (int i = 0; i < 13; ++i) expected_ids.push_back("r" + std::to_string(i));
  EXPECT_EQ(ids(list), expected_ids);
  // The earlier of two equal ids wins, with its own address.
  EXPECT_EQ(list[1], other("first"));
}

// An entry with the core id at another address is dropped whole, so its Ok status does not carry
// over.
TEST(EnsureCoreRepository, StartsFromTheBuiltInRecordWithoutAStoredCoreAtTheBuiltInAddress) {
  RepositoryConfig moved = builtin_repository();
  moved.url = "https://elsewhere.example/vakro.json";
  moved.status = RepositoryStatus::Ok;
  std::vector<RepositoryConfig> list{moved, other("kept")};
  ensure_core_repository(list);
  EXPECT_EQ(list, (std::vector<RepositoryConfig>{builtin_repository(), other("kept")}));
}

TEST(EnsureCoreRepository, AnEntryDroppedForItsAddressStillTakesItsId) {
  // The second entry shares the address of "one" and is dropped, yet it has already claimed "two".
  // The third entry, at its own free address, is therefore dropped as a repeated id.
  std::vector<RepositoryConfig> list{other("one"), other("two", "https://one.example/repo.json"),
                                     other("two")};
  ensure_core_repository(list);
  EXPECT_EQ(ids(list), (std::vector<std::string>{"vakro", "one"}));
}

}  // namespace
}  // namespace vakro::settings
