// A timed tool, not a Google Benchmark: what the About page's animated band
// costs. The main window (the whole frame, on a scripted backend) in a real
// window under Xvfb (Mesa's software OpenGL) first stands idle, then shows
// the About page, for the same number of seconds each; the process's
// processor time per second of each (Mesa's drawing threads included, the
// X server not) is the cost, with the goal of under 1/8 of a core while
// About shows. Also the band's frames: the window thread's processor time
// from pass to pass (the goal: under 2 ms) and the frame rate it holds.
//
// Each round opens a fresh window. "--rounds=N" (default 3) and
// "--seconds=S" (each phase, default 5) change them; the benchmark runner's
// own arguments are ignored.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frame_stats.h"
#include "support/state_fakes.h"
#include "support/xvfb_display.h"
#include "ui/context/gui_frame_context.h"
#include "ui/frame/frame.h"
#include "ui/state/about_state.h"
#include "ui/state/poll.h"
#include "ui/toolkit/window_host.h"

namespace {

using vakro::bench::median;
using vakro::bench::thread_cpu_ms;

using namespace vakro;
using namespace vakro::ui;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int kSettlingPasses = 30;
constexpr auto kBandFrame = std::chrono::milliseconds(16);

double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Round {
  double idle_cores = 0;     // processor seconds per second, window idle
  double redrawn_cores = 0;  // the window redrawn at the band's rate, no dialog
  double about_cores = 0;    // the same with About showing
  int idle_passes = 0;
  int about_passes = 0;
  std::vector<double> band_cpu;     // ms of the window thread per band frame
  std::vector<double> redrawn_cpu;  // the same per frame of the window redrawn without a dialog
  double about_seconds = 0;
};

enum class Phase { Settling, Idle, Redrawn, About, Done };

class AboutApp final : public WindowAppInterface {
 public:
  AboutApp(GuiContext& gui, double seconds, Round& out) : frame_context_(gui), seconds_(seconds), out_(out) {
    settings::Settings chosen = settings::default_settings();
    chosen.language = "en";
    chosen.theme = settings::ThemeChoice::Dark;
    fixture_ = std::make_unique<state::testing::StateFixture>(chosen);
    fixture_->shell.reduce_motion = false;
  }

  void pass_logic(GuiContext&) override {
    const double cpu = thread_cpu_ms();
    if (phase_ == Phase::About && about_passes_ > 0) out_.band_cpu.push_back(cpu - last_cpu_);
    if (phase_ == Phase::Redrawn && redrawn_passes_++ > 0) out_.redrawn_cpu.push_back(cpu - last_cpu_);
    last_cpu_ = cpu;
  }

  void draw_pass(Ui& root) override {
    GuiContext& context = root.context();
    state::LauncherApp& app = fixture_->app;
    state::poll_backend(app, frame_context_, fixture_->shell);
    frame::draw_frame(app, root, fixture_->shell);
    fixture_->host->transcript.clear();
    const auto now = Clock::now();
    const double elapsed = Seconds(now - started_).count();
    switch (phase_) {
      case Phase::Settling:
        context.push_input(PointerMoved{{4, 4}});
        if (++passes_ > kSettlingPasses && !context.fonts_pending()) {
          start(Phase::Idle);
          // Nothing else wakes an idle window: one wake at the end of the phase.
          context.request_repaint_after(
              std::chrono::duration_cast<std::chrono::nanoseconds>(Seconds(seconds_)));
          return;
        }
        context.request_repaint();
        return;
      case Phase::Idle:
        ++out_.idle_passes;
        if (elapsed >= seconds_) {
          out_.idle_cores = (process_cpu_seconds() - cpu_at_start_) / elapsed;
          start(Phase::Redrawn);
          context.request_repaint();
        } else {
          context.request_repaint_after(
              std::chrono::duration_cast<std::chrono::nanoseconds>(Seconds(seconds_ - elapsed)));
        }
        return;
      case Phase::Redrawn:
        if (elapsed >= seconds_) {
          out_.redrawn_cores = (process_cpu_seconds() - cpu_at_start_) / elapsed;
          state::about_state(app, frame_context_);
          start(Phase::About);
          context.request_repaint();
        } else {
          context.request_repaint_after(kBandFrame);
        }
        return;
      case Phase::About:
        ++about_passes_;
        ++out_.about_passes;
        if (elapsed >= seconds_) {
          out_.about_cores = (process_cpu_seconds() - cpu_at_start_) / elapsed;
          out_.about_seconds = elapsed;
          app.open_dialog.reset();
          phase_ = Phase::Done;
          context.request_repaint();
        }
        // The band asks for its own next frame.
        return;
      case Phase::Done:
        context.send_window_command(WindowCommand::Close);
        return;
    }
  }

  void store_settings(settings::TextStore&) override {}

 private:
  void start(Phase phase) {
    phase_ = phase;
    started_ = Clock::now();
    cpu_at_start_ = process_cpu_seconds();
  }

  GuiFrameContext frame_context_;
  std::unique_ptr<state::testing::StateFixture> fixture_;
  double seconds_;
  Round& out_;
  Phase phase_ = Phase::Settling;
  int passes_ = 0;
  int about_passes_ = 0;
  int redrawn_passes_ = 0;
  Clock::time_point started_ = Clock::now();
  double cpu_at_start_ = 0;
  double last_cpu_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  double seconds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--rounds=")) rounds = std::max(1, std::stoi(std::string(arg.substr(9))));
    if (arg.starts_with("--seconds=")) seconds = std::max(1.0, std::stod(std::string(arg.substr(10))));
  }
  vakro::test_support::XvfbDisplay display;
  if (!display.running()) {
    std::fprintf(stderr, "no Xvfb: %s\n", display.reason().c_str());
    return 1;
  }
  std::vector<double> idle, redrawn, about, frames, plain_frames, rates;
  for (int round = 0; round < rounds; ++round) {
    Round out;
    WindowOptions options;
    options.title = "about";
    options.app_id = "example.vakro.bench";
    HostOptions host;
    host.follow_desktop_theme = false;
    const auto ran = run_window(options, host, [&](CreationContext& creation) {
      return std::make_unique<AboutApp>(*creation.gui, seconds, out);
    });
    if (!ran) {
      std::fprintf(stderr, "no window: %s\n", ran.error().c_str());
      return 1;
    }
    idle.push_back(out.idle_cores);
    redrawn.push_back(out.redrawn_cores);
    about.push_back(out.about_cores);
    frames.push_back(median(out.band_cpu));
    plain_frames.push_back(median(out.redrawn_cpu));
    rates.push_back(out.about_seconds > 0 ? out.about_passes / out.about_seconds : 0);
    std::fprintf(
        stderr,
        "round %d: idle %.4f cores over %d passes, redrawn %.4f cores, About %.4f cores over %d passes, "
        "band frame %.2f ms\n",
        round + 1, out.idle_cores, out.idle_passes, out.redrawn_cores, out.about_cores, out.about_passes,
        frames.back());
  }
  std::printf(
      "the About page's band against the idle window under Xvfb (medians of %d rounds of %.0f s each):\n",
      rounds, seconds);
  std::printf("  processor time per second: idle %.4f cores, About %.4f cores (goal: under 0.125)\n",
              median(idle), median(about));
  std::printf(
      "  the same window redrawn every 16 ms without a dialog: %.4f cores, %.2f ms a frame on its thread\n",
      median(redrawn), median(plain_frames));
  std::printf(
      "  band frame: the window thread's processor time %.2f ms (goal: under 2 ms), %.0f frames a second\n",
      median(frames), median(rates));
  return 0;
}
