/*
 * Builds one product list by letting each product id be claimed once. The repositories claim
 * first, in the order given, so that order is their priority; earlier products may then claim only
 * ids still free. Sorting comes last, so the size limit drops products by arrival and not by their
 * `order` value.
 */
#include "feed/repository_merge.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

namespace vakro::feed {
namespace {

// Product id -> the repository that supplies it.
using Claims = std::unordered_map<std::string, std::string>;

void merge_repository(const RepositoryProducts& repository, Claims& claims, RepositoryMerge& merge) {
  for (const RepositoryProduct& product : repository.products) {
    if (const auto claim = claims.find(product.id); claim != claims.end()) {
      merge.conflicts[repository.repository_id].push_back(fmt::format("{} ({})", product.id, claim->second));
      continue;
    }
    // A full list takes nothing more from this repository, not even conflicts.
    if (merge.products.size() >= kMaxMergedProducts) return;
    // Claimed only once there is room, so every claim stands for a product in the merged list.
    claims.emplace(product.id, repository.repository_id);
    RepositoryProduct& merged = merge.products.emplace_back(product);
    merged.repository_id = repository.repository_id;
    merged.unlisted = false;
  }
}

void carry_over(std::span<const RepositoryProduct> earlier, const std::unordered_set<std::string>& kept_ids,
                Claims& claims, RepositoryMerge& merge) {
  for (const RepositoryProduct& product : earlier) {
    if (merge.products.size() >= kMaxMergedProducts) return;
    // The kept test comes first so that unwanted ids claim nothing. A failed emplace means a
    // repository lists the id or an earlier copy was already carried over.
    if (!kept_ids.contains(product.id) || !claims.emplace(product.id, product.repository_id).second) continue;
    merge.products.emplace_back(product).unlisted = true;
  }
}

}  // namespace

RepositoryMerge merge_repository_products(std::span<const RepositoryProduct> earlier,
                                          std::span<const RepositoryProducts> repositories,
                                          const std::unordered_set<std::string>& kept_ids) {
  RepositoryMerge merge;
  Claims claims;
  for (const RepositoryProducts& repository : repositories) merge_repository(repository, claims, merge);
  if (!kept_ids.empty()) carry_over(earlier, kept_ids, claims, merge);
  // Claims make ids unique, so the id settles every tie: order 5 with ids "b" and "a" gives "a",
  // then "b".
  std::ranges::stable_sort(merge.products, [](const RepositoryProduct& a, const RepositoryProduct& b) {
    return a.order != b.order ? a.order < b.order : a.id < b.id;
  });
  return merge;
}

}  // namespace vakro::feed
