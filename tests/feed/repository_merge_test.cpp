/*
 * Checks how product lists from several repositories and an earlier merge become one sorted list
 * plus a record of conflicts. Each test builds small inputs with product(), runs
 * merge_repository_products and compares the conflicts, the size or the text that listing() makes
 * of the products in merged order. The third argument holds the installed ids, which decide what
 * survives from the earlier list.
 */
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "feed/repository_merge.h"

namespace vakro::feed {
namespace {

using testing::ElementsAre;
using testing::Pair;

RepositoryProduct product(std::string id, std::int32_t order = 0, std::string repository_id = "") {
  RepositoryProduct out;
  out.id = std::move(id);
  out.order = order;
  out.repository_id = std::move(repository_id);
  return out;
}

// "id@repository" per product, "+" marking one carried over.
std::vector<std::string> listing(const RepositoryMerge& merge) {
  std::vector<std::string> out;
  for (const RepositoryProduct& p : merge.products)
    out.push_back(fmt::format("{}@{}{}", p.id, p.repository_id, p.unlisted ? "+" : ""));
  return out;
}

TEST(MergeRepositoryProducts, FirstRepositoryToListAnIdSuppliesIt) {
  // The "stale" repository id has to give way to "main". The conflict is filed under the
  // repository that lost, "extra", with the winner in parentheses.
  const std::vector<RepositoryProducts> repositories{
      {"main", {product("photo", 0, "stale"), product("pdf")}},
      {"extra", {product("pdf"), product("tool")}},
  };
  const RepositoryMerge merge = merge_repository_products({}, repositories, {});
  EXPECT_THAT(listing(merge), ElementsAre("pdf@main", "photo@main", "tool@extra"));
  EXPECT_THAT(merge.conflicts, ElementsAre(Pair("extra", ElementsAre("pdf (main)"))));
}

TEST(MergeRepositoryProducts, ARepositoryListingAnIdTwiceConflictsWithItself) {
  const std::vector<RepositoryProducts> repositories{{"main", {product("photo"), product("photo")}}};
  EXPECT_THAT(merge_repository_products({}, repositories, {}).conflicts,
              ElementsAre(Pair("main", ElementsAre("photo (main)"))));
}

TEST(MergeRepositoryProducts, AFullListTakesNothingMore) {
  RepositoryProducts main{"main", {}};
  for (std::size_t i = 0; i < kMaxMergedProducts; ++i)
    main.products.push_back(product(fmt::format("p{:03}", i)));
  // "main" alone fills the list. The repeat of p000 is still noted, but "new" finds no room and
  // ends the reading, so p001 leaves no conflict. The installed "kept" gets no place either.
  const std::vector<RepositoryProducts> repositories{
      main, {"extra", {product("p000"), product("new"), product("p001")}}};
  const std::vector<RepositoryProduct> earlier{product("kept", 0, "old")};
  const RepositoryMerge merge = merge_repository_products(earlier, repositories, {"kept"});
  EXPECT_EQ(merge.products.size(), kMaxMergedProducts);
  EXPECT_THAT(merge.conflicts, ElementsAre(Pair("extra", ElementsAre("p000 (main)"))));
}

TEST(MergeRepositoryProducts, InstalledProductsNoLongerListedAreCarriedOver) {
  // With "gone" and "photo" installed, "photo" comes from "main" because it is still listed, and
  // the first of the two "gone" entries wins. "dropped" is not installed and disappears. The
  // repeated "gone" in the earlier list is no conflict.
  const std::vector<RepositoryProduct> earlier{product("gone", 0, "old"), product("photo", 0, "old"),
                                               product("dropped", 0, "old"), product("gone", 0, "older")};
  const std::vector<RepositoryProducts> repositories{{"main", {product("photo")}}};
  EXPECT_THAT(listing(merge_repository_products(earlier, repositories, {"gone", "photo"})),
              ElementsAre("gone@old+", "photo@main"));
  EXPECT_THAT(listing(merge_repository_products(earlier, repositories, {})), ElementsAre("photo@main"));
  EXPECT_TRUE(merge_repository_products(earlier, repositories, {"gone"}).conflicts.empty());
}

TEST(MergeRepositoryProducts, SortsByOrderThenIdBytes) {
  // Order -5 puts "z" first and order 1 puts "b" last. Among the zeros bytes decide: "B" (0x42)
  // precedes "a" (0x61), and "a" precedes the longer "ab".
  const std::vector<RepositoryProducts> repositories{
      {"main", {product("b", 1), product("ab", 0), product("a", 0), product("z", -5), product("B", 0)}}};
  EXPECT_THAT(listing(merge_repository_products({}, repositories, {})),
              ElementsAre("z@main", "B@main", "a@main", "ab@main", "b@main"));
}

}  // namespace
}  // namespace vakro::feed
