#pragma once
// The largest catalogue the launcher takes: the built-in products, then
// made-up ones up to the cap. Put in force once; it stays for the process,
// so the cases on the built-in catalogue must run first.
#include <cstdint>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "catalog/builtin_catalog.h"
#include "catalog/runtime_catalog.h"

namespace vakro::bench {

inline bool catalogue_of_512() {
  static const bool applied = [] {
    std::vector<feed::RepositoryProduct> products = catalog::builtin_catalog_products();
    for (std::size_t i = products.size(); i < catalog::kMaxCatalogProducts; ++i) {
      feed::RepositoryProduct product = products.back();
      product.id = fmt::format("app{:03}", i);
      product.name = fmt::format("Tool{:03}", i);
      product.display_name = fmt::format("Tool {:03} Photo Studio", i);
      product.order = static_cast<std::int32_t>(i);
      products.push_back(std::move(product));
    }
    return catalog::apply_repository_catalog(products).has_value();
  }();
  return applied;
}

}  // namespace vakro::bench
