// A timed tool, not a Google Benchmark: the main window (the whole frame,
// on a scripted backend) with its app list as the grid of cards for a
// catalogue of 512 products, each with an SVG icon of its own, in a real
// window under Xvfb (Mesa's software OpenGL), with the details drawer
// sliding open over the grid and closed again. A frame is the time from one
// pass to the next: poll, input, layout, drawing, rendering and the buffer
// swap; only the frames of a slide count.
//
// Each round opens a fresh window, waits for the icons in view to decode,
// then slides the drawer in and out a number of times. Reports the medians
// of the rounds: the median frame (the goal: under 8 ms), the 95th
// percentile and the longest. "--rounds=N" (default 3) and "--slides=N"
// (openings per round, default 8) change them; the benchmark runner's own
// arguments are ignored.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frame_stats.h"
#include "large_catalogue.h"
#include "support/state_fakes.h"
#include "support/xvfb_display.h"
#include "ui/context/gui_frame_context.h"
#include "ui/frame/frame.h"
#include "ui/state/poll.h"
#include "ui/toolkit/window_host.h"

namespace {

using vakro::bench::longest;
using vakro::bench::median;
using vakro::bench::percentile_95;
using vakro::bench::thread_cpu_ms;

using namespace vakro;
using namespace vakro::ui;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// Passes before the timing starts: the window settles, the fonts arrive
// and Mesa compiles its drawing once.
constexpr int kSettlingPasses = 30;
// A slide's input time, and a little more so it ends at rest.
constexpr double kSlideSeconds = 0.25;
constexpr int kMostPasses = 50'000;

struct Round {
  std::vector<double> wall;  // ms from pass to pass, sliding frames only
  std::vector<double> cpu;   // the window thread's processor time of each, ms
  std::vector<double> rest;  // ms from pass to pass, the grid alone before the first slide
  int slides = 0;
};

// Frames of the grid alone, beside which the slides' frames are read.
constexpr int kRestFrames = 120;

enum class Phase { Settling, Resting, Opening, Closing, Done };

class DrawerApp final : public WindowAppInterface {
 public:
  DrawerApp(GuiContext& gui, int slides, Round& out) : frame_context_(gui), slides_(slides), out_(out) {
    settings::Settings chosen = settings::default_settings();
    chosen.language = "en";
    chosen.view = settings::ViewMode::Grid;
    fixture_ = std::make_unique<state::testing::StateFixture>(chosen);
    app_id_ = catalog::current_brand().products.front().id;
  }

  void pass_logic(GuiContext&) override {
    const auto now = Clock::now();
    const double cpu = thread_cpu_ms();
    if (timing_) {
      out_.wall.push_back(Milliseconds(now - last_).count());
      out_.cpu.push_back(cpu - last_cpu_);
    } else if (phase_ == Phase::Resting && passes_ > 0) {
      out_.rest.push_back(Milliseconds(now - last_).count());
    }
    last_ = now;
    last_cpu_ = cpu;
  }

  void draw_pass(Ui& root) override {
    GuiContext& context = root.context();
    state::LauncherApp& app = fixture_->app;
    state::poll_backend(app, frame_context_, fixture_->shell);
    frame::draw_frame(app, root, fixture_->shell);
    fixture_->host->transcript.clear();

    const double now = context.input_time();
    switch (phase_) {
      case Phase::Settling:
        if (passes_ > kSettlingPasses && !context.fonts_pending() && !context.images().busy()) {
          phase_ = Phase::Resting;
          passes_ = 0;
        }
        break;
      case Phase::Resting:
        if (passes_ >= kRestFrames) open(now);
        break;
      case Phase::Opening:
        if (now - started_at_ >= kSlideSeconds) {
          app.selected_app.reset();
          started_at_ = now;
          phase_ = Phase::Closing;
        }
        break;
      case Phase::Closing:
        if (!app.details_shown) {
          if (++out_.slides >= slides_) {
            timing_ = false;
            phase_ = Phase::Done;
          } else {
            open(now);
          }
        }
        break;
      case Phase::Done:
        context.send_window_command(WindowCommand::Close);
        return;
    }
    if (++passes_ > kMostPasses) phase_ = Phase::Done;
    // The pointer rests over the grid, left of the drawer.
    context.push_input(PointerMoved{{300, 420}});
    context.request_repaint();
  }

  void store_settings(settings::TextStore&) override {}

 private:
  void open(double now) {
    fixture_->app.selected_app = app_id_;
    started_at_ = now;
    phase_ = Phase::Opening;
    timing_ = true;
  }

  GuiFrameContext frame_context_;
  std::unique_ptr<state::testing::StateFixture> fixture_;
  int slides_;
  Round& out_;
  std::string app_id_;
  Phase phase_ = Phase::Settling;
  int passes_ = 0;
  double started_at_ = 0;
  bool timing_ = false;
  Clock::time_point last_;
  double last_cpu_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  int slides = 8;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--rounds=")) rounds = std::max(1, std::stoi(std::string(arg.substr(9))));
    if (arg.starts_with("--slides=")) slides = std::max(1, std::stoi(std::string(arg.substr(9))));
  }
  if (!vakro::bench::catalogue_of_512()) {
    std::fprintf(stderr, "the catalogue of 512 products was refused\n");
    return 1;
  }
  vakro::test_support::XvfbDisplay display;
  if (!display.running()) {
    std::fprintf(stderr, "no Xvfb: %s\n", display.reason().c_str());
    return 1;
  }
  std::vector<double> medians, tails, longests, cpus, rests;
  for (int round = 0; round < rounds; ++round) {
    Round out;
    WindowOptions options;
    options.title = "drawer";
    options.app_id = "example.vakro.bench";
    HostOptions host;
    host.follow_desktop_theme = false;
    const auto ran = run_window(options, host, [&](CreationContext& creation) {
      return std::make_unique<DrawerApp>(*creation.gui, slides, out);
    });
    if (!ran) {
      std::fprintf(stderr, "no window: %s\n", ran.error().c_str());
      return 1;
    }
    if (out.slides < slides) std::fprintf(stderr, "round %d: only %d slides ended\n", round + 1, out.slides);
    medians.push_back(median(out.wall));
    tails.push_back(percentile_95(out.wall));
    longests.push_back(longest(out.wall));
    cpus.push_back(median(out.cpu));
    rests.push_back(median(out.rest));
    std::fprintf(stderr, "round %d: %d slides in and out over %zu frames, median %.2f ms, longest %.1f ms\n",
                 round + 1, out.slides, out.wall.size(), medians.back(), longests.back());
  }
  std::printf("the details drawer sliding over the 512-app grid under Xvfb (medians of %d rounds):\n",
              rounds);
  std::printf("  median frame %.2f ms (goal: under 8 ms), 95th percentile %.2f ms, longest %.1f ms\n",
              median(medians), median(tails), median(longests));
  std::printf("    the window thread's processor time in the median frame %.2f ms\n", median(cpus));
  std::printf("  the grid alone before the first slide: median frame %.2f ms\n", median(rests));
  return 0;
}
