#pragma once
// The largest catalogue the launcher takes: the built-in products, then
// made-up ones up to the cap, each with an SVG icon of its own (made here,
// verified against its record like a repository's cached icon). Put in
// force once; it stays for the process, so the cases on the built-in
// catalogue must run first.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "catalog/builtin_catalog.h"
#include "catalog/runtime_catalog.h"
#include "feed/digest.h"
#include "support/large_repository.h"

namespace vakro::bench {

using IconFiles = std::map<std::string, std::vector<std::uint8_t>>;

// Product `i` made up from `model` under `id`, its icon `bytes` recorded
// as a repository's cached icon and kept in `icons`.
inline feed::RepositoryProduct made_up_product(const feed::RepositoryProduct& model, std::string id,
                                               std::size_t i, std::vector<std::uint8_t> bytes,
                                               IconFiles& icons) {
  feed::RepositoryProduct product = model;
  product.id = std::move(id);
  product.name = fmt::format("Tool{:03}", i);
  product.display_name = fmt::format("Tool {:03} Photo Studio", i);
  product.order = static_cast<std::int32_t>(i);
  product.icon = {.url = fmt::format("https://icons.vakro.example/{}.svg", product.id),
                  .sha256 = feed::sha256_hex(bytes),
                  .size = bytes.size()};
  product.icon_path = product.id;
  icons.emplace(product.id, std::move(bytes));
  return product;
}

// Puts `products` in force, their icons read from `icons`.
inline bool apply_with_icons(const std::vector<feed::RepositoryProduct>& products, const IconFiles& icons) {
  const catalog::IconFileReader read = [&icons](const std::string& path, std::size_t) {
    const auto found = icons.find(path);
    return found != icons.end() ? std::optional(found->second) : std::nullopt;
  };
  return catalog::apply_repository_catalog(products, read).has_value();
}

inline bool catalogue_of_512() {
  static const bool applied = [] {
    std::vector<feed::RepositoryProduct> products = catalog::builtin_catalog_products();
    IconFiles icons;
    for (std::size_t i = products.size(); i < catalog::kMaxCatalogProducts; ++i) {
      const std::string svg = test_support::made_up_icon(i);
      products.push_back(made_up_product(products.back(), fmt::format("app{:03}", i), i,
                                         std::vector<std::uint8_t>(svg.begin(), svg.end()), icons));
    }
    return apply_with_icons(products, icons);
  }();
  return applied;
}

}  // namespace vakro::bench
