// One headless frame of the main window (draw_frame, the atlas built, the
// theme applied) with the app list as its grid of cards, for the sixteen
// built-in products and for a catalogue of 512 products with icons of their
// own, with the poll before it as the shell runs it. Timing starts once the
// icons in view have decoded. The goal: under 4 ms a frame in both; the
// figure is the median of five repetitions.
#include <chrono>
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
  int vertices = 0;
  auto frame = [&] {
    vertices = driver
                   .run([&](Ui& root) {
                     state::poll_backend(fixture.app, frame_context, fixture.shell);
                     frame::draw_frame(fixture.app, root, fixture.shell);
                   })
                   .TotalVtxCount;
    fixture.host->transcript.clear();
  };
  // The fonts' pause, the first drawing frame and the areas' unseen one,
  // then the icons in view, which decode off the window thread.
  for (int i = 0; i < 4; ++i) frame();
  const auto settle_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (context->images().busy() && std::chrono::steady_clock::now() < settle_by) frame();
  frame();
  for (auto _ : state) frame();
  state.counters["products"] = static_cast<double>(fixture.app.apps.size());
  state.counters["pictures"] = static_cast<double>(context->images().size());
  state.counters["vertices"] = vertices;
  state.counters["widgets"] = static_cast<double>(context->accessibility().size());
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
