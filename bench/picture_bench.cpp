// A timed tool, not a Google Benchmark: ten 2560 × 1600 JPEGs arrive at
// once in a real window under Xvfb (Mesa's software OpenGL) that draws
// them as a gallery of 5 × 2 pictures of 200 × 125 points while frames
// keep coming. Reports, as medians of five rounds, the longest frame while
// they decode (the goal: none over 16 ms) and the window thread's processor
// time in the longest (on a busy machine the wall time also holds waits
// for a processor), the median frame, and the time until the last one is
// drawn, beside the time the ten decodes take one after another on the
// window thread. "--rounds=N" changes the rounds; the
// benchmark runner's own arguments are ignored.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/photograph.h"
#include "support/xvfb_display.h"
#include "ui/toolkit/image_cache.h"
#include "ui/toolkit/window_host.h"

namespace {

using namespace vakro::ui;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int kPictures = 10;

struct Gallery {
  std::vector<Clock::duration> frames;  // while the pictures decode
  std::vector<double> frame_cpu;        // the window thread's processor time of each, ms
  Clock::duration until_drawn{};
};

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

class GalleryApp final : public WindowAppInterface {
 public:
  GalleryApp(const std::vector<SharedBytes>& pictures, int round, Gallery& out)
      : pictures_(pictures), round_(round), out_(out) {}
  void pass_logic(GuiContext&) override {
    const auto now = Clock::now();
    const double cpu = thread_cpu_ms();
    if (asked_ && !all_drawn_) {
      out_.frames.push_back(now - last_);
      out_.frame_cpu.push_back(cpu - last_cpu_);
    }
    last_ = now;
    last_cpu_ = cpu;
  }
  void draw_pass(Ui& root) override {
    GuiContext& context = root.context();
    ++passes_;
    if (passes_ < 3 || !warmed_) {
      // The window settles and Mesa compiles its drawing of pictures (tens
      // of milliseconds, once per window) on a small one first.
      static const std::vector<std::uint8_t> small = [] {
        std::vector<std::uint8_t> png;
        const std::vector<std::uint8_t> rgba(8 * 8 * 4, 200);
        stbi_write_png_to_func(
            [](void* context, void* data, int size) {
              auto* out = static_cast<std::vector<std::uint8_t>*>(context);
              out->insert(out->end(), static_cast<std::uint8_t*>(data),
                          static_cast<std::uint8_t*>(data) + size);
            },
            &png, 8, 8, 4, rgba.data(), 8 * 4);
        return png;
      }();
      const ImageEntry& warm = context.images().load("bytes://warm-up.png", small, Vec2{200, 125});
      if (warm.state == ImageState::Ready) {
        root.painter().image(warm.texture, Rect::from_min_size({20, 300}, {200, 125}), {{0, 0}, {1, 1}},
                             Colour::white());
        warmed_ = passes_ > 5;
      }
      context.request_repaint();
      return;
    }
    if (!asked_) {
      asked_ = true;
      asked_at_ = Clock::now();
    }
    int ready = 0;
    for (int i = 0; i < kPictures; ++i) {
      const Rect box = Rect::from_min_size({20.0f + (i % 5) * 210.0f, 20.0f + (i / 5) * 135.0f}, {200, 125});
      const std::string uri =
          "bytes://screenshots/round" + std::to_string(round_) + "/" + std::to_string(i) + ".jpg";
      const ImageEntry& picture =
          context.images().load(uri, pictures_[i], box.size() * context.pixels_per_point());
      if (picture.state != ImageState::Ready) continue;
      root.painter().image(picture.texture, box, {{0, 0}, {1, 1}}, Colour::white());
      ++ready;
    }
    if (ready == kPictures && !all_drawn_) {
      all_drawn_ = true;
      out_.until_drawn = Clock::now() - asked_at_;
    }
    if (all_drawn_) {
      context.send_window_command(WindowCommand::Close);
    } else {
      context.request_repaint();  // frames keep coming, as under an animation
    }
  }
  void store_settings(vakro::settings::TextStore&) override {}

 private:
  const std::vector<SharedBytes>& pictures_;
  int round_;
  Gallery& out_;
  int passes_ = 0;
  bool asked_ = false;
  bool warmed_ = false;
  bool all_drawn_ = false;
  Clock::time_point asked_at_;
  Clock::time_point last_;
  double last_cpu_ = 0;
};

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--rounds=")) rounds = std::max(1, std::stoi(std::string(arg.substr(9))));
  }
  vakro::test_support::XvfbDisplay display;
  if (!display.running()) {
    std::fprintf(stderr, "no Xvfb: %s\n", display.reason().c_str());
    return 1;
  }
  std::vector<SharedBytes> pictures;
  for (int i = 0; i < kPictures; ++i) pictures.push_back(vakro::test_support::photograph_jpeg(i));

  std::vector<double> longest, longest_cpu, typical, until_drawn, on_window_thread;
  for (int round = 0; round < rounds; ++round) {
    const auto began = Clock::now();
    for (const SharedBytes& picture : pictures) {
      if (!decode_raster(*picture, {}, Vec2{200, 125})) return 1;
    }
    on_window_thread.push_back(Milliseconds(Clock::now() - began).count());

    Gallery gallery;
    WindowOptions options;
    options.title = "pictures";
    options.app_id = "example.vakro.bench";
    HostOptions host;
    host.follow_desktop_theme = false;
    const auto ran = run_window(options, host, [&](CreationContext&) {
      return std::make_unique<GalleryApp>(pictures, round, gallery);
    });
    if (!ran) {
      std::fprintf(stderr, "no window: %s\n", ran.error().c_str());
      return 1;
    }
    std::vector<double> frames;
    for (const auto frame : gallery.frames) frames.push_back(Milliseconds(frame).count());
    longest.push_back(frames.empty() ? 0 : *std::ranges::max_element(frames));
    typical.push_back(median(frames));
    longest_cpu.push_back(gallery.frame_cpu.empty() ? 0 : *std::ranges::max_element(gallery.frame_cpu));
    until_drawn.push_back(Milliseconds(gallery.until_drawn).count());
    const auto at = std::ranges::max_element(gallery.frame_cpu) - gallery.frame_cpu.begin();
    std::fprintf(stderr, "round %d: %zu frames, longest %.1f ms, most processor time %.1f ms in frame %td\n",
                 round + 1, frames.size(), longest.back(), longest_cpu.back(), at);
  }
  std::printf("ten 2560 x 1600 JPEGs arriving at once, drawn at 200 x 125 (medians of %d rounds):\n", rounds);
  std::printf("  longest frame while they decode: %.1f ms (goal: under 16 ms)\n", median(longest));
  std::printf("  the longest frame's share of the window thread's processor time: %.1f ms\n",
              median(longest_cpu));
  std::printf("  median frame: %.2f ms\n", median(typical));
  std::printf("  until the last is drawn: %.0f ms; the ten decodes on the window thread would take %.0f ms\n",
              median(until_drawn), median(on_window_thread));
  return 0;
}
