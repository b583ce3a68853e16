// Interface-text lookups beside a bare hash map, and the bilingual search
// beside one substring find per text. Medians of five repetitions.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/builtin_catalog.h"
#include "text/language.h"
#include "text/search/normalize.h"
#include "text/search/search.h"
#include "text/translate.h"

namespace {

using namespace vakro;

// 1,000 keys that the German catalogue translates, in a shuffled order.
std::vector<std::string_view> known_keys() {
  // The code must name a known language, since the lookup result is dereferenced unchecked. The
  // keys returned are views, so the catalogue's text has to stay alive for as long as they are
  // used.
  const auto& entries = text::catalog_of(*text::language_by_code("de")).entries;
  std::vector<std::string_view> distinct;
  for (const auto& [source, translation] : entries) distinct.push_back(source);
  std::vector<std::string_view> keys;
  // Stepping by the prime 7919 and wrapping scatters the picks instead of walking the entries in
  // order: with 3,000 entries the indices run 0, 1919, 838, 2757. No entry repeats until all have
  // been taken, unless the count is a multiple of 7919; a catalogue of fewer than 1,000 entries
  // repeats keys to fill the list. The list must not be empty, because its size is the divisor.
  for (std::size_t i = 0; keys.size() < 1000; ++i) keys.push_back(distinct[(i * 7919) % distinct.size()]);
  return keys;
}

// One iteration is 1,000 lookups, so divide the reported time by 1,000 for the cost of one.
// Choosing the language and collecting the keys happen before the loop and are not timed.
void BM_Tr1000Keys(benchmark::State& state) {
  text::set_language(*text::language_by_code("de"));
  const auto keys = known_keys();
  for (auto _ : state) {
    for (const auto key : keys) benchmark::DoNotOptimize(text::tr(key));
  }
  // The language is set outside this function's own state, so it is put back for whatever runs
  // next.
  text::set_language(text::english());
}
BENCHMARK(BM_Tr1000Keys)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BareMap1000Keys(benchmark::State& state) {
  const auto& entries = text::catalog_of(*text::language_by_code("de")).entries;
  // Holds views of the same entries and is filled before timing, so the loop measures hashing and
  // comparing alone. Every key comes from these entries, so each find is a hit.
  std::unordered_map<std::string_view, std::string_view> map;
  for (const auto& [source, translation] : entries) map.emplace(source, translation);
  const auto keys = known_keys();
  for (auto _ : state) {
    for (const auto key : keys) benchmark::DoNotOptimize(map.find(key));
  }
}
BENCHMARK(BM_BareMap1000Keys)->Repetitions(5)->ReportAggregatesOnly(true);

// The text depends only on the index, so each run searches the same items. Item 9, for example, is
// "Vector Studio 9" with "Sheet" in its description, from (9 + 3) % 8 = 4.
std::vector<text::search::SearchItem> generated_items(std::size_t count) {
  const std::vector<std::string> english{"Photo", "Vector", "Layout", "Audio",
                                         "Sheet", "Slides", "Write",  "Motion"};
  const std::vector<std::string> arabic{"صور", "متجهات", "تخطيط", "صوت", "جداول", "شرائح", "كتابة", "حركة"};
  std::vector<text::search::SearchItem> items;
  for (std::size_t i = 0; i < count; ++i) {
    text::search::SearchItem item;
    item.id = "item" + std::to_string(i);
    item.name = english[i % english.size()] + " Studio " + std::to_string(i);
    item.secondary_name = arabic[i % arabic.size()] + " " + std::to_string(i);
    item.description = "Edit, organise and share your " + english[(i + 3) % english.size()] + " work";
    item.secondary_description = "حرّر عملك وشاركه " + arabic[(i + 5) % arabic.size()];
    item.kind = 1;
    items.push_back(std::move(item));
  }
  return items;
}

// "ktv" matches nothing well directly, so every search also takes the
// layout pass (as "نتر").
constexpr std::string_view kLayoutQuery = "ktv";

void BM_Search5000Items(benchmark::State& state) {
  const auto index = text::search::build_search_index(generated_items(5000));
  // The limit equals the item count, so it cannot cut the results short.
  const text::search::SearchOptions options{.limit = 5000, .priority_ids = {}};
  for (auto _ : state) benchmark::DoNotOptimize(text::search::search_entries(index, kLayoutQuery, options));
}
BENCHMARK(BM_Search5000Items)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_Find5000Items(benchmark::State& state) {
  const auto index = text::search::build_search_index(generated_items(5000));
  for (auto _ : state) {
    // Normalised inside the loop, so the baseline also pays for preparing the query on each
    // search.
    const std::string query = text::search::normalize_search_text(kLayoutQuery);
    std::size_t found = 0;
    for (const auto& entry : index.entries) {
      for (const auto* text :
           {&entry.name, &entry.secondary_name, &entry.description, &entry.secondary_description}) {
        // Counts matching texts, not entries: one entry can add up to four, and a pass makes
        // 20,000 finds.
        found += std::string_view(*text).find(query) != std::string_view::npos;
      }
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_Find5000Items)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The launcher's own search: the sixteen built-in products.
void BM_SearchBuiltinProducts(benchmark::State& state) {
  std::vector<text::search::SearchItem> items;
  for (const auto& product : catalog::builtin_catalog_products()) {
    items.push_back({.id = product.id,
                     .name = product.display_name,
                     .secondary_name = product.name,
                     .description = product.tagline.en,
                     .secondary_description = product.tagline.ar,
                     .keywords = {product.category.en, product.category.ar},
                     .extra = {},
                     .secondary_extra = {},
                     .full_score = true,
                     .kind = 1});
  }
  const auto index = text::search::build_search_index(std::move(items));
  const text::search::SearchOptions options{.limit = 16, .priority_ids = {}};
  for (auto _ : state) benchmark::DoNotOptimize(text::search::search_entries(index, "ktv", options));
}
BENCHMARK(BM_SearchBuiltinProducts)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
