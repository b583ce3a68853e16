#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "catalog/brand.h"
#include "catalog/catalog_lookup.h"
#include "catalog/repository_product_fixture.h"
#include "catalog/runtime_catalog.h"

namespace vakro::catalog {
namespace {

using fixture::repository_product;

// A record is whole when every row has its details, which in a runtime
// record share the row's tagline.
bool is_whole(const Brand& brand) {
  if (brand.products.size() != brand.details.size()) return false;
  for (std::size_t i = 0; i < brand.products.size(); ++i) {
    if (brand.details[i].id != brand.products[i].id ||
        brand.details[i].category != brand.products[i].category) {
      return false;
    }
  }
  return true;
}

TEST(RuntimeCatalogThreads, ReadersSeeWholeRecordsWhileListsAreApplied) {
  install_brand(builtin_brand());
  std::atomic<bool> done{false};
  std::atomic<int> broken{0};
  std::atomic<long> reads{0};
  const auto read = [&] {
    std::vector<const Brand*> seen;
    while (!done.load()) {
      const Brand& brand = current_brand();
      if (!is_whole(brand)) ++broken;
      const auto photo = catalog_product("daduded");
      if (!photo || photo->id != "daduded") ++broken;
      if (seen.empty() || seen.back() != &brand) seen.push_back(&brand);
      ++reads;
    }
    // Every record handed out is still readable.
    for (const Brand* brand : seen) {
      if (!is_whole(*brand)) ++broken;
    }
  };
  {
    std::vector<std::jthread> readers;
    readers.emplace_back(read);
    readers.emplace_back(read);
    // On a busy machine the readers may get no turn before the writer ends.
    while (reads.load() < 2) std::this_thread::yield();
    for (int i = 0; i < 100; ++i) {
      const std::vector<feed::RepositoryProduct> list = {
          repository_product("daduded", fmt::format("List {}.", i)),
          repository_product(fmt::format("tool{}", i))};
      const auto applied = apply_repository_catalog(list);
      EXPECT_TRUE(applied.has_value()) << i;
      if (!applied) break;
    }
    done = true;
  }
  EXPECT_EQ(broken.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(current_brand().products.at(0).category, "List 99.");
}

}  // namespace
}  // namespace vakro::catalog
