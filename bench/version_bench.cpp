// Reading release tags and ordering versions: done for every release of every
// app whenever the app list refreshes.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "catalog/va_version.h"

namespace {

using vakro::catalog::SemanticVersion;

// A mix of what release feeds carry: plain, prefixed, padded, pre-release,
// build metadata, tilde, two-number and tags that do not read.
constexpr std::string_view kTags[] = {
    "1.2.3",
    "v0.4.1",
    "  V2.10.0\n",
    "1.0.0-alpha.1",
    "1.0.0-beta.11+exp.sha.5114f85",
    "3.1.4-rc.2",
    "1.2.3~rc1",
    "2.0~beta1-3",
    "1.2",
    "v1.2-rc1",
    "18446744073709551615.0.0",
    "1.0.0-x-y-z.--",
    "nightly",
    "release-2024-05-01",
    "1.2.3.4",
    "",
};

std::vector<SemanticVersion> parsed_tags() {
  std::vector<SemanticVersion> versions;
  for (const std::string_view tag : kTags) {
    if (auto version = vakro::catalog::parse_version_tag(tag)) versions.push_back(std::move(*version));
  }
  return versions;
}

void BM_ParseVersionTag(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string_view tag : kTags) {
      std::optional<SemanticVersion> version = vakro::catalog::parse_version_tag(tag);
      benchmark::DoNotOptimize(version);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(kTags)));
}
BENCHMARK(BM_ParseVersionTag);

void BM_CompareVersions(benchmark::State& state) {
  const std::vector<SemanticVersion> versions = parsed_tags();
  for (auto _ : state) {
    // Every ordered pair, so equal numbers reach the pre-release comparison.
    for (const SemanticVersion& a : versions) {
      for (const SemanticVersion& b : versions) {
        bool newer = vakro::catalog::version_is_newer(a, b);
        benchmark::DoNotOptimize(newer);
      }
    }
  }
  const auto pairs = static_cast<std::int64_t>(versions.size() * versions.size());
  state.SetItemsProcessed(state.iterations() * pairs);
}
BENCHMARK(BM_CompareVersions);

}  // namespace
