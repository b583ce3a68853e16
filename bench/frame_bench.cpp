// One headless frame of the main window (draw_frame, the atlas built, the
// theme applied) for the sixteen built-in products and for a catalogue of
// 512 products, with the poll before it as the shell runs it. The goal:
// under 4 ms a frame in both; the figure is the median of five repetitions.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "large_catalogue.h"
#include "support/state_fakes.h"
#include "ui/frame/frame.h"
#include "ui/state/poll.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"

namespace {

using namespace vakro;
using namespace vakro::ui;

void run_frames(benchmark::State& state) {
  state::testing::StateFixture fixture;
  auto context = GuiContext::create();
  HeadlessDriver driver(context);
  install_fonts(*context, nullptr);
  GuiFrameContext frame_context(*context);
  auto frame = [&] {
    driver.run([&](Ui& root) {
      state::poll_backend(fixture.app, frame_context, fixture.shell);
      frame::draw_frame(fixture.app, root, fixture.shell);
    });
    fixture.host->transcript.clear();
  };
  // The fonts' pause, the first drawing frame and the areas' unseen one.
  for (int i = 0; i < 4; ++i) frame();
  for (auto _ : state) frame();
  state.counters["products"] = static_cast<double>(fixture.app.apps.size());
}

void BM_FrameBuiltin16(benchmark::State& state) {
  run_frames(state);
}

void BM_FrameCatalogue512(benchmark::State& state) {
  if (!bench::catalogue_of_512()) return state.SkipWithError("the catalogue of 512 products was refused");
  run_frames(state);
}

BENCHMARK(BM_FrameBuiltin16)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameCatalogue512)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
