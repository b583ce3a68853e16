// A timed tool, not a Google Benchmark: the scroll area of toolkit_bench (512
// rows of 40 points, each an icon and two labels, in a 640 × 400 point
// view) in a real window under Xvfb (Mesa's software OpenGL), scrolled one
// wheel step a frame, down to its end and back, while frames keep coming.
// A frame is the time from one pass to the next: input, layout, drawing,
// rendering and the buffer swap. Reports, as medians of five rounds, the
// median frame (the goal: under 8 ms), the 95th percentile and the window
// thread's processor time in the median frame. "--rounds=N" and
// "--frames=N" change the rounds and the frames timed in each; the
// benchmark runner's own arguments are ignored.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "frame_stats.h"
#include "support/xvfb_display.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/scroll_area.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/window_host.h"
#include "ui/widgets/bidi_label.h"

namespace {

using vakro::bench::median;
using vakro::bench::percentile_95;
using vakro::bench::thread_cpu_ms;

using namespace vakro::ui;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr std::size_t kRows = 512;
constexpr float kRowHeight = 40;
// Passes before the timing starts: the window settles, the fonts arrive
// and Mesa compiles its drawing once.
constexpr int kSettlingPasses = 30;

struct Frames {
  std::vector<double> wall;     // ms from pass to pass
  std::vector<double> cpu;      // the window thread's processor time of each, ms
  std::size_t deepest_row = 0;  // the last row shown: the list did move
};

class ScrollApp final : public WindowAppInterface {
 public:
  ScrollApp(int frames, Frames& out) : frames_(frames), out_(out) {
    for (std::size_t i = 0; i < kRows; ++i) {
      names_.push_back(fmt::format("Vakro app number {}", i));
      versions_.push_back(fmt::format("v{}.{}.0", i % 7, i % 13));
    }
  }

  void pass_logic(GuiContext& context) override {
    const auto now = Clock::now();
    const double cpu = thread_cpu_ms();
    if (timing_) {
      out_.wall.push_back(Milliseconds(now - last_).count());
      out_.cpu.push_back(cpu - last_cpu_);
    }
    last_ = now;
    last_cpu_ = cpu;
    if (!timing_ && ++passes_ > kSettlingPasses && !context.fonts_pending()) timing_ = true;
  }

  void draw_pass(Ui& root) override {
    GuiContext& context = root.context();
    const Vec2 origin = root.cursor();
    Ui box = root.child(Rect::from_min_size(origin, {640, 400}), Direction::TopDown, "list");
    const FontId font{13, FontFamily::proportional()};
    ScrollArea::vertical().show_rows(box, kRowHeight, kRows, [&](Ui& row, std::size_t i) {
      out_.deepest_row = std::max(out_.deepest_row, i);
      row.set_layout({CrossAlign::Center, std::nullopt});
      const Rect icon = row.allocate_exact_size({24, 24}, Sense::hover()).first;
      row.painter().image(context.imgui_atlas().TexID, icon, {{0, 0}, {1, 1}}, Colour::white());
      bidi_label(row, names_[i], false, font, LabelTone::Strong, Align::Left);
      bidi_label(row, versions_[i], false, font, LabelTone::Weak, Align::Left);
    });
    if (static_cast<int>(out_.wall.size()) >= frames_) {
      context.send_window_command(WindowCommand::Close);
      return;
    }
    // The next pass's input: the pointer over the list and one wheel line.
    if (++steps_ % 500 == 0) direction_ = -direction_;
    context.push_input(PointerMoved{origin + Vec2{100, 100}});
    context.push_input(MouseWheel{WheelUnit::Line, {0, direction_}, WheelPhase::Moving, {}});
  }

  void store_settings(vakro::settings::TextStore&) override {}

 private:
  int frames_;
  Frames& out_;
  std::vector<std::string> names_;
  std::vector<std::string> versions_;
  int passes_ = 0;
  int steps_ = 0;
  float direction_ = -1;
  bool timing_ = false;
  Clock::time_point last_;
  double last_cpu_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  int frames = 600;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--rounds=")) rounds = std::max(1, std::stoi(std::string(arg.substr(9))));
    if (arg.starts_with("--frames=")) frames = std::max(10, std::stoi(std::string(arg.substr(9))));
  }
  vakro::test_support::XvfbDisplay display;
  if (!display.running()) {
    std::fprintf(stderr, "no Xvfb: %s\n", display.reason().c_str());
    return 1;
  }
  std::vector<double> medians, tails, cpu_medians;
  for (int round = 0; round < rounds; ++round) {
    Frames out;
    WindowOptions options;
    options.title = "scroll";
    options.app_id = "example.vakro.bench";
    HostOptions host;
    host.follow_desktop_theme = false;
    const auto ran = run_window(options, host, [&](CreationContext& creation) {
      install_fonts(*creation.gui, nullptr);
      apply_theme(*creation.gui, vakro::settings::ThemeChoice::Dark);
      return std::make_unique<ScrollApp>(frames, out);
    });
    if (!ran) {
      std::fprintf(stderr, "no window: %s\n", ran.error().c_str());
      return 1;
    }
    medians.push_back(median(out.wall));
    tails.push_back(percentile_95(out.wall));
    cpu_medians.push_back(median(out.cpu));
    std::fprintf(stderr, "round %d: %zu frames down to row %zu, median %.2f ms, 95th percentile %.2f ms\n",
                 round + 1, out.wall.size(), out.deepest_row, medians.back(), tails.back());
  }
  std::printf(
      "a scroll area of 512 rows scrolled one wheel step a frame under Xvfb (medians of %d rounds):\n",
      rounds);
  std::printf("  median frame: %.2f ms (goal: under 8 ms)\n", median(medians));
  std::printf("  95th percentile: %.2f ms; the window thread's processor time in the median frame: %.2f ms\n",
              median(tails), median(cpu_medians));
  return 0;
}
