#pragma once
// One product list from the product lists of the configured repositories.
// Pure, callable from any thread.
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "feed/repository_product.h"

namespace vakro::feed {

inline constexpr std::size_t kMaxMergedProducts = 512;

// The products of one repository, in document order.
struct RepositoryProducts {
  std::string repository_id{};
  std::vector<RepositoryProduct> products{};
};

struct RepositoryMerge {
  std::vector<RepositoryProduct> products{};  // by `order`, then id bytes
  // Repository id -> "<product id> (<id of the repository that has it>)" texts,
  // in the order they arose; a repository without conflicts has no entry.
  std::map<std::string, std::vector<std::string>> conflicts{};
};

// The first repository that lists a product id supplies it; every later
// listing becomes a conflict of the later repository (a repository that
// lists an id twice conflicts with itself). Then products of `earlier` whose
// ids are in `kept_ids` and that no repository lists are carried over,
// marked `unlisted`, with their own `repository_id`. At most 512 products;
// the rest are dropped silently.
[[nodiscard]] RepositoryMerge merge_repository_products(std::span<const RepositoryProduct> earlier,
                                                        std::span<const RepositoryProducts> repositories,
                                                        const std::unordered_set<std::string>& kept_ids);

}  // namespace vakro::feed
