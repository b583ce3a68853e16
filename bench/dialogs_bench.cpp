// Headless frames of the main window (draw_frame) with a dialog over it:
// none, the update review of the sixteen built-in apps with 20 KB of notes
// each, and the release notes dialog of one app with 1 MiB of notes. Each
// case draws until settled, then times five frames; the figure is their
// median ("median_ms"). The goal: under 4 ms a frame with either dialog.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/state_fakes.h"
#include "ui/frame/frame.h"
#include "ui/state/poll.h"
#include "ui/state/status_texts.h"
#include "ui/state/update_review_record.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"

namespace {

using namespace vakro;
using namespace vakro::ui;
using state::testing::installed_at;
using state::testing::release_of;

constexpr int kTimedFrames = 5;

// Release notes as they come: headings, bullets and paragraphs, about `bytes` long.
std::string notes_of(std::size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) {
    if (i % 12 == 0) text += "## Changes in part " + std::to_string(i / 12) + "\n\n";
    text += "- Fixed item " + std::to_string(i) +
            ": exports keep their colour profile and large files open faster than before.\n";
    if (i % 12 == 11) text += "\n";
  }
  return text;
}

void make_updatable(state::AppRow& row, const std::string& notes) {
  row.installed_reported = true;
  row.installed = installed_at("1.0.0");
  row.offer(release_of("2.0.0", 1, notes), state::testing::kTestMachine);
  row.requirement_verdict = state::RequirementVerdict{{}, false};
}

enum class Shown { Nothing, Review, Notes };

void run(benchmark::State& state, Shown shown) {
  state::testing::StateFixture fixture;
  auto context = GuiContext::create();
  HeadlessDriver driver(context);
  install_fonts(*context, nullptr);
  GuiFrameContext frame_context(*context);
  // The poll before each frame, as the shell runs it.
  auto frame = [&] {
    driver.run([&](Ui& root) {
      state::poll_backend(fixture.app, frame_context, fixture.shell);
      frame::draw_frame(fixture.app, root, fixture.shell);
    });
    fixture.host->transcript.clear();
  };
  for (int i = 0; i < 4; ++i) frame();
  const auto settle_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (context->images().busy() && std::chrono::steady_clock::now() < settle_by) frame();

  if (shown == Shown::Review) {
    const std::string notes = notes_of(20 * 1024);
    for (state::AppRow& row : fixture.app.apps) make_updatable(row, notes);
    context->memory<state::UpdateReviewRecord>(Id::from(state::kUpdateReviewId)) = {
        state::updatable_app_ids(state::testing::current_view(), fixture.app), true};
  } else if (shown == Shown::Notes) {
    state::AppRow& row = fixture.app.apps.front();
    make_updatable(row, notes_of(1024 * 1024));
    fixture.app.open_dialog = state::dialogs::Notes{row.id()};
  }
  // The first frame with the dialog, and the modal's unseen one.
  frame();
  frame();

  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frame();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::ranges::sort(times);
  state.counters["median_ms"] = times.empty() ? 0.0 : times[times.size() / 2];
  state.counters["widgets"] = static_cast<double>(context->accessibility().size());
}

void BM_EmptyFrame(benchmark::State& state) {
  run(state, Shown::Nothing);
}
void BM_Review16AppsOf20KB(benchmark::State& state) {
  run(state, Shown::Review);
}
void BM_NotesDialogOf1MiB(benchmark::State& state) {
  run(state, Shown::Notes);
}

BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->Iterations(kTimedFrames);
BENCHMARK(BM_Review16AppsOf20KB)->Unit(benchmark::kMillisecond)->Iterations(kTimedFrames);
BENCHMARK(BM_NotesDialogOf1MiB)->Unit(benchmark::kMillisecond)->Iterations(kTimedFrames);

}  // namespace
