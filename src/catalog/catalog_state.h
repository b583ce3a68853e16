#pragma once
// The catalogue lock and what it guards, shared by the read rule, the
// catalogue lookup and the runtime catalogue. Internal to the catalogue.
//
// The lock is not recursive: no holder calls current_brand, catalog_product,
// catalog_in_force or apply_repository_catalog, and no other lock is taken
// while it is held.
// A holder that throws releases it on the way out, so later readers go on.
#include <cstdint>
#include <memory>
#include <mutex>

#include "catalog/brand.h"
#include "catalog/catalog_lookup.h"

namespace vakro::catalog {

struct CatalogState {
  std::mutex lock;
  // Guarded by `lock`:
  const Brand* runtime_brand = nullptr;                     // unset until a first list is accepted
  std::shared_ptr<const CatalogProducts> runtime_products;  // its list, set with it
  std::uint64_t budget_count = 0;                           // catalogues accepted in this process
  std::uint64_t budget_bytes = 0;                           // their measured sizes, saturating
};

// Made on first use and never destroyed, so threads that outlive the exit of
// main may still read it.
[[nodiscard]] CatalogState& catalog_state();

// The installed record, or the built-in one before any is installed. No lock.
[[nodiscard]] const Brand& installed_or_builtin_brand();

}  // namespace vakro::catalog
