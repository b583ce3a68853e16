// The navigation pane's logic of one frame: the entries built twice (the
// frame's selection check and the pane) and the central panel's ordered ids
// of the selected section, for the sixteen built-in products and for a
// catalogue of 512: with a blank search text, with one that matches nearly
// every app, and typing (the text changes every frame). Each figure is the
// median of five repetitions.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "large_catalogue.h"
#include "support/state_fakes.h"
#include "ui/frame/navigation_pane.h"
#include "ui/state/navigation.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"
#include "ui/widgets/area.h"

namespace {

using namespace vakro;
using namespace vakro::ui::state;

// `query`: the search text; `typing`: it changes every frame.
void run_frames(benchmark::State& state, std::string_view query, bool typing) {
  testing::StateFixture fixture;
  fixture.app.pane_query = std::string(query);
  // Half the apps new, so the emphasis looks at every counted app.
  for (std::size_t i = 0; i < fixture.app.apps.size(); i += 2) {
    fixture.app.settings.vakro.seen_apps.erase("vakro:" + fixture.app.apps[i].id());
  }
  const ViewContext world = testing::current_view();
  std::uint64_t frame = 0;
  for (auto _ : state) {
    if (typing) fixture.app.pane_query = fmt::format("pho {}", frame++ % 1000);
    for (int i = 0; i < 2; ++i) benchmark::DoNotOptimize(navigation_entries(world, fixture.app));
    benchmark::DoNotOptimize(
        navigation_app_ids(world, fixture.app, fixture.app.settings.vakro.selected_navigation));
  }
  state.counters["products"] = static_cast<double>(fixture.app.apps.size());
}

void BM_NavigationBuiltin16(benchmark::State& state) {
  run_frames(state, "", false);
}
void BM_SearchNavigationBuiltin16(benchmark::State& state) {
  run_frames(state, "pho", false);
}
void BM_TypingNavigationBuiltin16(benchmark::State& state) {
  run_frames(state, "pho", true);
}

// One headless pass of the pane with its search box focused: plain, and
// with a paste of 1 MiB (the box keeps its 2,048 characters), which must
// cost about what a plain pass does.
void run_pane(benchmark::State& state, bool paste) {
  testing::StateFixture fixture;
  const auto context = ui::GuiContext::create();
  ui::install_fonts(*context, nullptr);
  ui::HeadlessDriver driver(context);
  const auto draw = [&](ui::Ui& root) {
    ui::Ui pane = root.child(ui::Rect::from_min_size({0, 0}, {230, 700}), ui::Direction::TopDown, "pane");
    ui::state::apply_navigation_pass(
        fixture.app, ui::frame::draw_navigation_pane(
                         pane, testing::current_view(&ui::palette(pane.context())), fixture.app, true));
  };
  driver.run(draw);
  context->copy_text(std::string(std::size_t{1} << 20, 'x'));
  for (auto _ : state) {
    fixture.app.pane_query.clear();
    std::vector<ui::InputEvent> events;
    if (paste) events.push_back(ui::KeyEvent{ui::keys::kV, true, false, {.ctrl = true}});
    driver.run(draw, std::move(events));
  }
  if (paste && fixture.app.pane_query.size() != 2048) state.SkipWithError("the paste did not fill the box");
}

void BM_PanePass(benchmark::State& state) {
  run_pane(state, false);
}
void BM_PanePassPasting1MiB(benchmark::State& state) {
  run_pane(state, true);
}

void BM_NavigationCatalogue512(benchmark::State& state) {
  if (!bench::catalogue_of_512()) return state.SkipWithError("the catalogue of 512 products was refused");
  run_frames(state, "", false);
}
void BM_SearchNavigationCatalogue512(benchmark::State& state) {
  if (!bench::catalogue_of_512()) return state.SkipWithError("the catalogue of 512 products was refused");
  run_frames(state, "pho", false);
}
void BM_TypingNavigationCatalogue512(benchmark::State& state) {
  if (!bench::catalogue_of_512()) return state.SkipWithError("the catalogue of 512 products was refused");
  run_frames(state, "pho", true);
}

BENCHMARK(BM_NavigationBuiltin16)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchNavigationBuiltin16)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TypingNavigationBuiltin16)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PanePass)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PanePassPasting1MiB)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_NavigationCatalogue512)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchNavigationCatalogue512)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TypingNavigationCatalogue512)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
