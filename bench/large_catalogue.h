#pragma once
// The largest catalogue the launcher takes: the built-in products, then
// made-up ones up to the cap, each with an SVG icon of its own (made here,
// verified against its record like a repository's cached icon). Put in
// force once; it stays for the process, so the cases on the built-in
// catalogue must run first.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "catalog/builtin_catalog.h"
#include "catalog/runtime_catalog.h"
#include "feed/digest.h"
#include "support/large_repository.h"

namespace vakro::bench {

inline bool catalogue_of_512() {
  static const bool applied = [] {
    std::vector<feed::RepositoryProduct> products = catalog::builtin_catalog_products();
    std::map<std::string, std::vector<std::uint8_t>> icons;
    for (std::size_t i = products.size(); i < catalog::kMaxCatalogProducts; ++i) {
      feed::RepositoryProduct product = products.back();
      product.id = fmt::format("app{:03}", i);
      product.name = fmt::format("Tool{:03}", i);
      product.display_name = fmt::format("Tool {:03} Photo Studio", i);
      product.order = static_cast<std::int32_t>(i);
      const std::string svg = test_support::made_up_icon(i);
      std::vector<std::uint8_t> bytes(svg.begin(), svg.end());
      product.icon = {.url = fmt::format("https://icons.vakro.example/{}.svg", product.id),
                      .sha256 = feed::sha256_hex(bytes),
                      .size = bytes.size()};
      product.icon_path = product.id;
      icons.emplace(product.id, std::move(bytes));
      products.push_back(std::move(product));
    }
    const catalog::IconFileReader read = [&icons](const std::string& path, std::size_t) {
      const auto found = icons.find(path);
      return found != icons.end() ? std::optional(found->second) : std::nullopt;
    };
    return catalog::apply_repository_catalog(products, read).has_value();
  }();
  return applied;
}

}  // namespace vakro::bench
