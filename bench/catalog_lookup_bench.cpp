// Page addresses of the catalogue's products, asked for each product on
// every update check and by the window's rows; with the built-in record in
// force they come from the built-in catalogue document.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "catalog/brand.h"
#include "catalog/catalog_lookup.h"

namespace {

void BM_ProductReleasesUrlOfEveryProduct(benchmark::State& state) {
  const vakro::catalog::Brand& brand = vakro::catalog::current_brand();
  for (auto _ : state) {
    for (const vakro::catalog::KnownProduct& product : brand.products) {
      std::string url = vakro::catalog::product_releases_url(product);
      benchmark::DoNotOptimize(url);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(brand.products.size()));
}
BENCHMARK(BM_ProductReleasesUrlOfEveryProduct);

}  // namespace
