// A timed tool, not a Google Benchmark: the main window (the whole frame,
// on a scripted backend) with its app list as the grid of cards for a
// catalogue of 512 products, each with an SVG icon of its own, in a real
// window under Xvfb (Mesa's software OpenGL), scrolled by one wheel event a
// frame. A frame is the time from one pass to the next: poll, input, layout,
// drawing, rendering and the buffer swap.
//
// Each round opens a fresh window and sweeps the grid twice:
// - down from the top while the icons are first seen and decode off the
//   window thread: the longest frame (the goal: none over 16 ms) and how
//   many went over;
// - back up to the top with every icon decoded: the median frame (the goal:
//   under 8 ms), the 95th percentile and the longest.
// Reports the medians of the rounds. "--rounds=N" (default 3) and
// "--lines=N" (wheel lines per event, default 3) change them; the
// benchmark runner's own arguments are ignored.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "frame_stats.h"
#include "large_catalogue.h"
#include "support/state_fakes.h"
#include "support/xvfb_display.h"
#include "text/translate.h"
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
// A sweep that never reaches its end stops here.
constexpr int kMostFramesPerSweep = 20'000;
constexpr double kFrameBudgetMs = 16.0;

struct Sweep {
  std::vector<double> wall;  // ms from pass to pass
  std::vector<double> cpu;   // the window thread's processor time of each, ms
};

struct Round {
  Sweep decoding;  // down, while icons decode
  Sweep steady;    // up, every icon decoded
  std::size_t icons_ready = 0;
  std::size_t icons = 0;
  bool reached_end = false;
};

enum class Phase { Settling, Down, Draining, Up, Done };

class GridApp final : public WindowAppInterface {
 public:
  GridApp(GuiContext& gui, int lines, Round& out)
      : frame_context_(gui), lines_(static_cast<float>(lines)), out_(out) {
    settings::Settings chosen = settings::default_settings();
    chosen.language = "en";
    chosen.view = settings::ViewMode::Grid;
    fixture_ = std::make_unique<state::testing::StateFixture>(chosen);
    const catalog::Brand& brand = catalog::current_brand();
    first_card_ = card_label(brand.products.front().display_name);
    last_card_ = card_label(brand.products.back().display_name);
    for (const catalog::BrandIcon& icon : brand.icons) icon_uris_.push_back(icon.uri);
    out_.icons = icon_uris_.size();
  }

  void pass_logic(GuiContext& context) override {
    const auto now = Clock::now();
    const double cpu = thread_cpu_ms();
    Sweep* sweep = phase_ == Phase::Down || phase_ == Phase::Draining ? &out_.decoding
                   : phase_ == Phase::Up                              ? &out_.steady
                                                                      : nullptr;
    if (sweep != nullptr && started_) {
      sweep->wall.push_back(Milliseconds(now - last_).count());
      sweep->cpu.push_back(cpu - last_cpu_);
    }
    started_ = phase_ != Phase::Settling;
    last_ = now;
    last_cpu_ = cpu;
    if (phase_ == Phase::Settling && ++passes_ > kSettlingPasses && !context.fonts_pending())
      phase_ = Phase::Down;
  }

  void draw_pass(Ui& root) override {
    GuiContext& context = root.context();
    state::poll_backend(fixture_->app, frame_context_, fixture_->shell);
    frame::draw_frame(fixture_->app, root, fixture_->shell);
    fixture_->host->transcript.clear();

    float step = 0;
    switch (phase_) {
      case Phase::Settling:
        break;
      case Phase::Down:
        step = -lines_;
        if (recorded(context, last_card_)) {
          out_.reached_end = true;
          phase_ = Phase::Draining;
        } else if (++frames_ > kMostFramesPerSweep) {
          phase_ = Phase::Draining;
        }
        break;
      case Phase::Draining:
        // The last icons in view finish decoding; the grid rests at its end.
        if (!context.images().busy()) {
          out_.icons_ready = ready_icons(context);
          phase_ = Phase::Up;
          frames_ = 0;
        }
        break;
      case Phase::Up:
        step = lines_;
        if (recorded(context, first_card_) || ++frames_ > kMostFramesPerSweep) phase_ = Phase::Done;
        break;
      case Phase::Done:
        context.send_window_command(WindowCommand::Close);
        return;
    }
    // The next pass's input: the pointer over the list and one wheel event.
    context.push_input(PointerMoved{{760, 420}});
    if (step != 0) context.push_input(MouseWheel{WheelUnit::Line, {0, step}, WheelPhase::Moving, {}});
    context.request_repaint();
  }

  void store_settings(settings::TextStore&) override {}

 private:
  // A card's icon is recorded only while the card is drawn (its click area
  // is recorded off screen too, for the keyboard).
  static std::string card_label(const std::string& name) {
    return text::fill_placeholders(text::tr("{name} icon"), {{"name", name}});
  }
  static bool recorded(const GuiContext& context, const std::string& label) {
    return std::ranges::any_of(context.accessibility(),
                               [&](const WidgetRecord& record) { return record.label == label; });
  }
  std::size_t ready_icons(GuiContext& context) const {
    std::size_t ready = 0;
    for (const std::string& uri : icon_uris_) {
      const ImageEntry* entry = context.images().find(uri);
      ready += entry != nullptr && entry->state == ImageState::Ready;
    }
    return ready;
  }

  GuiFrameContext frame_context_;
  std::unique_ptr<state::testing::StateFixture> fixture_;
  float lines_;
  Round& out_;
  std::string first_card_;
  std::string last_card_;
  std::vector<std::string> icon_uris_;
  Phase phase_ = Phase::Settling;
  int passes_ = 0;
  int frames_ = 0;
  bool started_ = false;
  Clock::time_point last_;
  double last_cpu_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  int lines = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--rounds=")) rounds = std::max(1, std::stoi(std::string(arg.substr(9))));
    if (arg.starts_with("--lines=")) lines = std::max(1, std::stoi(std::string(arg.substr(8))));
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
  std::vector<double> decode_longest, decode_over, decode_cpu, scroll_median, scroll_tail, scroll_longest,
      scroll_cpu;
  for (int round = 0; round < rounds; ++round) {
    Round out;
    WindowOptions options;
    options.title = "grid";
    options.app_id = "example.vakro.bench";
    HostOptions host;
    host.follow_desktop_theme = false;
    const auto ran = run_window(options, host, [&](CreationContext& creation) {
      return std::make_unique<GridApp>(*creation.gui, lines, out);
    });
    if (!ran) {
      std::fprintf(stderr, "no window: %s\n", ran.error().c_str());
      return 1;
    }
    if (!out.reached_end) std::fprintf(stderr, "round %d: the sweep never showed the last card\n", round + 1);
    const auto over = std::ranges::count_if(out.decoding.wall, [](double ms) { return ms > kFrameBudgetMs; });
    decode_longest.push_back(longest(out.decoding.wall));
    decode_over.push_back(static_cast<double>(over));
    decode_cpu.push_back(longest(out.decoding.cpu));
    scroll_median.push_back(median(out.steady.wall));
    scroll_tail.push_back(percentile_95(out.steady.wall));
    scroll_longest.push_back(longest(out.steady.wall));
    scroll_cpu.push_back(median(out.steady.cpu));
    std::fprintf(stderr,
                 "round %d: %zu of %zu icons decoded over %zu frames, longest %.1f ms, %td over 16 ms; "
                 "scrolled back in %zu frames, median %.2f ms, longest %.1f ms\n",
                 round + 1, out.icons_ready, out.icons, out.decoding.wall.size(), decode_longest.back(), over,
                 out.steady.wall.size(), scroll_median.back(), scroll_longest.back());
  }
  std::printf("the 512-app grid under Xvfb, %d wheel lines a frame (medians of %d rounds):\n", lines, rounds);
  std::printf(
      "  while its icons decode: longest frame %.1f ms (goal: none over 16 ms), %.0f frames over 16 ms,\n",
      median(decode_longest), median(decode_over));
  std::printf("    the window thread's longest processor time in a frame %.1f ms\n", median(decode_cpu));
  std::printf(
      "  scrolling, icons decoded: median frame %.2f ms (goal: under 8 ms), 95th percentile %.2f ms, "
      "longest %.1f ms\n",
      median(scroll_median), median(scroll_tail), median(scroll_longest));
  std::printf("    the window thread's processor time in the median frame %.2f ms\n", median(scroll_cpu));
  return 0;
}
