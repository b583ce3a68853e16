#pragma once
// The catalogue lock and what it guards, shared by the read rule, the
// catalogue lookup and the runtime catalogue. Internal to the catalogue.
//
// The lock is not recursive: no holder calls current_brand, catalog_product
// or apply_repository_catalog, and no other lock is taken while it is held.
// A holder that throws releases it on the way out, so later readers go on.
#include <cstdint>
#include <mutex>
#include <vector>

#include "catalog/brand.h"
#include "feed/repository_product.h"

namespace vakro::catalog {

struct CatalogState {
  std::mutex lock;
  // Guarded by `lock`:
  const Brand* runtime_brand = nullptr;  // unset until a first list is accepted
  std::vector<feed::RepositoryProduct> runtime_products;
  std::uint64_t budget_count = 0;  // catalogues accepted in this process
  std::uint64_t budget_bytes = 0;  // their measured sizes, saturating
};

// Made on first use and never destroyed, so threads that outlive the exit of
// main may still read it.
[[nodiscard]] CatalogState& catalog_state();

}  // namespace vakro::catalog
