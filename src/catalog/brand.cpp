#include "catalog/brand.h"

#include <atomic>
#include <mutex>

#include "catalog/catalog_state.h"

namespace vakro::catalog {
namespace {

// Set once; atomic so that a late second call cannot race the readers.
std::atomic<const Brand*> installed_brand{nullptr};

}  // namespace

bool install_brand(const Brand& brand) {
  const Brand* expected = nullptr;
  return installed_brand.compare_exchange_strong(expected, &brand, std::memory_order_acq_rel);
}

const Brand& installed_or_builtin_brand() {
  const Brand* installed = installed_brand.load(std::memory_order_acquire);
  return installed != nullptr ? *installed : builtin_brand();
}

const Brand& current_brand() {
  const Brand* candidate = &installed_or_builtin_brand();
  // The installed record's flag decides, never the runtime record's.
  if (!candidate->runtime_catalog) return *candidate;
  CatalogState& state = catalog_state();
  const std::lock_guard guard(state.lock);
  return state.runtime_brand != nullptr ? *state.runtime_brand : *candidate;
}

void reset_catalog_for_tests() {
  installed_brand.store(nullptr, std::memory_order_release);
  CatalogState& state = catalog_state();
  const std::lock_guard guard(state.lock);
  state.runtime_brand = nullptr;
  state.runtime_products.reset();
  state.budget_count = 0;
  state.budget_bytes = 0;
}

}  // namespace vakro::catalog
