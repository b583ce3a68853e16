// Headless frames of the About page's licences view scrolled by the wheel a
// little each frame: the whole list (the packages' and fonts' texts, several
// hundred KB) beside a list of one 2 KB text. The figure is the median frame
// ("median_ms"). The goal: under 4 ms a frame, the whole list within twice
// the small one.
#include <algorithm>
#include <chrono>
#include <numeric>
#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include "frame_stats.h"
#include "ui/dialogs/licences_list.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"

namespace {

using namespace vakro;
using namespace vakro::ui;
using dialogs::LicenceSection;

constexpr float kStep = 90;          // points of wheel a frame
constexpr int kFramesEachWay = 120;  // then the wheel turns back

void scroll_frames(benchmark::State& state, std::span<const LicenceSection> sections) {
  auto context = GuiContext::create();
  HeadlessDriver driver(context);
  install_fonts(*context, nullptr);
  bool show_licences = true;
  bool close = false;
  const state::ViewContext world = state::view_context({});
  const auto draw = [&](Ui& root) {
    Ui column = root.child(Rect::from_min_size({270, 60}, {580, 2000}), Direction::TopDown, "about");
    dialogs::draw_licences_view(column, world, show_licences, close, sections);
  };
  for (int i = 0; i < 4 || context->fonts_pending(); ++i) driver.run(draw);
  driver.run(draw, {PointerMoved{{500, 300}}});

  std::vector<double> frames;
  float direction = 1;
  for (auto _ : state) {
    if (frames.size() % kFramesEachWay == 0 && !frames.empty()) direction = -direction;
    const auto start = std::chrono::steady_clock::now();
    driver.run(draw, {MouseWheel{WheelUnit::Point, {0, -kStep * direction}, WheelPhase::Moving, {}}});
    frames.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::size_t bytes = 0;
  for (const LicenceSection& section : sections) bytes += section.body.size();
  state.counters["median_ms"] = vakro::bench::median(frames);
  state.counters["p95_ms"] = vakro::bench::percentile_95(frames);
  state.counters["text_kb"] = static_cast<double>(bytes) / 1024.0;
}

void BM_LicencesWholeList(benchmark::State& state) {
  scroll_frames(state, dialogs::licence_sections());
}

void BM_LicencesSmallList(benchmark::State& state) {
  // 2 KB of the same kind of text.
  const LicenceSection& apache = dialogs::licence_sections()[1];
  const std::vector<LicenceSection> small{{"Apache-2.0", apache.body.substr(0, 2048), false, {}}};
  scroll_frames(state, small);
}

}  // namespace

BENCHMARK(BM_LicencesWholeList)->Iterations(480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LicencesSmallList)->Iterations(480)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
