// One frame's window-state logic: the poll on an empty event queue, the app
// search three times (the frame's selection check, the navigation pane and
// the central panel each run it) and the members of one navigation section,
// for the sixteen built-in products and for a catalogue of 512 products.
// Each figure is reported as the median of its repetitions; the typing
// cases change the search text every frame.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "catalog/brand.h"
#include "large_catalogue.h"
#include "support/state_fakes.h"
#include "ui/state/app_search.h"
#include "ui/state/orderings.h"
#include "ui/state/poll.h"

namespace {

using namespace vakro;
using namespace vakro::ui::state;

// The ids among `matches`, in catalogue order.
std::vector<std::string> section_members(const ViewContext& world, const LauncherApp& app,
                                         const std::vector<std::string>& matches) {
  const std::unordered_set<std::string_view> matching(matches.begin(), matches.end());
  std::vector<CatalogueRef> members;
  for (std::size_t i = 0; i < app.apps.size(); ++i) {
    const std::string& id = app.apps[i].id();
    if (!matching.contains(id)) continue;
    members.push_back({i, catalogue_order_of(world, id), id});
  }
  std::ranges::stable_sort(members, catalogue_ordering);
  std::vector<std::string> ids;
  for (const CatalogueRef& member : members) ids.emplace_back(member.id);
  return ids;
}

// `typing`: the search text changes every frame, so each frame searches
// once afresh; otherwise it stays, as it does between keystrokes.
void run_frames(benchmark::State& state, bool typing) {
  testing::StateFixture fixture;
  fixture.poll();  // the first poll's one-time requests
  fixture.app.pane_query = "pho";
  const ViewContext world = testing::current_view();
  std::uint64_t frame = 0;
  for (auto _ : state) {
    if (typing) fixture.app.pane_query = fmt::format("pho {}", frame++ % 1000);
    fixture.poll();
    std::vector<std::string> matches;
    for (int i = 0; i < 3; ++i) matches = search_apps(world, fixture.app.pane_query);
    const std::vector<std::string> members = section_members(world, fixture.app, matches);
    benchmark::DoNotOptimize(members);
    fixture.host->transcript.clear();
  }
  state.counters["products"] = static_cast<double>(fixture.app.apps.size());
}

void BM_FrameBuiltin16(benchmark::State& state) {
  run_frames(state, false);
}
void BM_TypingFrameBuiltin16(benchmark::State& state) {
  run_frames(state, true);
}

void BM_FrameCatalogue512(benchmark::State& state) {
  if (!bench::catalogue_of_512()) return state.SkipWithError("the catalogue of 512 products was refused");
  run_frames(state, false);
}

void BM_TypingFrameCatalogue512(benchmark::State& state) {
  if (!bench::catalogue_of_512()) return state.SkipWithError("the catalogue of 512 products was refused");
  run_frames(state, true);
}

BENCHMARK(BM_FrameBuiltin16)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TypingFrameBuiltin16)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameCatalogue512)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TypingFrameCatalogue512)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
