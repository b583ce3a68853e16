// A timed tool, not a Google Benchmark: the details drawer's gallery (a
// 512-point body: the lead picture, its arrows, counter and ten
// thumbnails) in a real window under Xvfb (Mesa's software OpenGL), while
// ten 2560 × 1600 JPEGs arrive at once in the screenshot cache and frames
// keep coming. Reports, as medians of five rounds, the longest and the
// median frame while they decode and load (the goal: none over 16 ms), the
// frame that first shows a picture beside a steady frame once all are
// shown (the goal: at most 1.5 times as long), and the time until the last
// is shown; the frames also as the window thread's processor time (on a
// busy machine the wall time holds waits for a processor). "--rounds=N"
// changes the rounds; the benchmark runner's own arguments are ignored.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "catalog/catalog_lookup.h"
#include "frame_stats.h"
#include "support/details_record.h"
#include "support/photograph.h"
#include "support/state_fakes.h"
#include "support/xvfb_display.h"
#include "ui/library/screenshot_gallery.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/window_host.h"
#include "ui/widgets/area.h"

namespace {

using vakro::bench::longest;
using vakro::bench::median;
using vakro::bench::thread_cpu_ms;

using namespace vakro;
using namespace vakro::ui;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int kPictures = 10;
constexpr int kSteadyFrames = 90;
constexpr float kBodyWidth = 512;  // a 560-point drawer less its margins

// A pass makes the textures of finished decodes before the app's logic runs,
// so the time from one pass's logic to the next one's holds the drawing of
// the first and the textures of the second: the frame that first shows a
// picture is the one before the pass that draws it, plus that pass.
struct Round {
  std::vector<double> frames;     // from each pass's logic to the next one's, ms
  std::vector<double> frame_cpu;  // the window thread's processor time in it, ms
  int arrived = -1;               // the pass the pictures arrived in
  int first_shown = -1;           // the pass that first drew one
  int all_shown = -1;             // the pass that drew the last of them
  Clock::time_point arrived_at;
  Clock::duration until_all{};
};

const std::vector<std::uint8_t>& small_png() {
  static const std::vector<std::uint8_t> png = [] {
    std::vector<std::uint8_t> bytes;
    const std::vector<std::uint8_t> rgba(8 * 8 * 4, 200);
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
          auto* out = static_cast<std::vector<std::uint8_t>*>(context);
          out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &bytes, 8, 8, 4, rgba.data(), 8 * 4);
    return bytes;
  }();
  return png;
}

class GalleryApp final : public WindowAppInterface {
 public:
  GalleryApp(GuiContext& gui, const std::vector<SharedBytes>& pictures, int round, Round& out)
      : pictures_(pictures), round_(round), out_(out) {
    install_fonts(gui, nullptr);
    id_ = "bench-" + std::to_string(round);
    details_ = *catalog::product_details(vakro::testing::first_product_id());
    details_.id = id_;  // each round decodes anew
  }
  void pass_logic(GuiContext&) override {
    const auto now = Clock::now();
    const double cpu = thread_cpu_ms();
    if (passes_ > 0) {
      out_.frames.push_back(Milliseconds(now - last_).count());
      out_.frame_cpu.push_back(cpu - last_cpu_);
    }
    last_ = now;
    last_cpu_ = cpu;
  }
  void draw_pass(Ui& root) override {
    GuiContext& context = root.context();
    const int pass = passes_++;
    context.request_repaint();  // frames keep coming, as while the drawer slides
    Ui body = root.child(Rect::from_min_size({24, 72}, {kBodyWidth, 2000}), Direction::TopDown, "body");
    state::apply_picture_click(
        state_.app,
        library::draw_picture_gallery(body, state::testing::current_view(&palette(context)), state_.app,
                                      state_.app.picture_index, details_, Colour::opaque(35, 112, 180)));

    if (out_.arrived < 0) {
      // The window settles, the fonts arrive and Mesa compiles its drawing
      // of pictures (once per window) on a small one first.
      const ImageEntry& warm = context.images().load("bytes://warm-up.png", small_png(), Vec2{64, 40});
      if (warm.state == ImageState::Ready) {
        // Enlarged and shrunk: each is a drawing of its own to Mesa.
        root.painter().image(warm.texture, Rect::from_min_size({600, 72}, {64, 40}), {{0, 0}, {1, 1}},
                             Colour::white());
        root.painter().image(warm.texture, Rect::from_min_size({600, 120}, {4, 3}), {{0, 0}, {1, 1}},
                             Colour::white());
      }
      if (pass >= 30 && warm.state == ImageState::Ready && !context.fonts_pending()) {
        for (int i = 0; i < kPictures; ++i) {
          state_.app.screenshots.insert_or_assign(state::ScreenshotKey{id_, details_.screenshots[i].name},
                                                  state::screenshots::Loaded{pictures_[i]});
        }
        out_.arrived = pass;
        out_.arrived_at = Clock::now();
      }
      return;
    }
    int ready = 0;
    for (const catalog::ScreenshotRef& picture : details_.screenshots) {
      const ImageEntry* image =
          context.images().find("bytes://screenshots/" + id_ + "/" + picture.name + ".jpg");
      ready += image != nullptr && image->state == ImageState::Ready;
    }
    if (ready > 0 && out_.first_shown < 0) out_.first_shown = pass;
    if (ready == kPictures && out_.all_shown < 0) {
      out_.all_shown = pass;
      out_.until_all = Clock::now() - out_.arrived_at;
    }
    if (out_.all_shown >= 0 && pass > out_.all_shown + kSteadyFrames) {
      context.send_window_command(WindowCommand::Close);
    }
    (void)round_;
  }
  void store_settings(settings::TextStore&) override {}

 private:
  state::testing::StateFixture state_;
  const std::vector<SharedBytes>& pictures_;
  int round_;
  Round& out_;
  std::string id_;
  catalog::ProductDetails details_;
  int passes_ = 0;
  Clock::time_point last_;
  double last_cpu_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--rounds=")) rounds = std::max(1, std::stoi(std::string(arg.substr(9))));
  }
  test_support::XvfbDisplay display;
  if (!display.running()) {
    std::fprintf(stderr, "no Xvfb: %s\n", display.reason().c_str());
    return 1;
  }
  static const catalog::Brand record = vakro::testing::details_record({std::size_t(kPictures), 0, true, {}});
  catalog::install_brand(record);
  std::vector<SharedBytes> pictures;
  for (int i = 0; i < kPictures; ++i) pictures.push_back(test_support::photograph_jpeg(i));

  std::vector<double> longest_loading, median_loading, first_frame, steady_frame, until_all;
  std::vector<double> longest_cpu, first_cpu, steady_cpu;
  for (int round = 0; round < rounds; ++round) {
    Round out;
    WindowOptions options;
    options.title = "gallery";
    options.app_id = "example.vakro.bench";
    HostOptions host;
    host.follow_desktop_theme = false;
    const auto ran = run_window(options, host, [&](CreationContext& creation) {
      return std::make_unique<GalleryApp>(*creation.gui, pictures, round, out);
    });
    if (!ran) {
      std::fprintf(stderr, "no window: %s\n", ran.error().c_str());
      return 1;
    }
    if (out.arrived < 0 || out.first_shown < 0 || out.all_shown < 0 ||
        out.frames.size() <= static_cast<std::size_t>(out.all_shown + kSteadyFrames / 2)) {
      std::fprintf(stderr, "round %d: the pictures were not all shown\n", round + 1);
      return 1;
    }
    const auto at = [&](int pass) { return out.frames.begin() + pass; };
    const std::vector<double> loading(at(out.arrived), at(out.all_shown + 1));
    const std::vector<double> steady(at(out.all_shown + 10), out.frames.end());
    const auto cpu_at = [&](int pass) { return out.frame_cpu.begin() + pass; };
    longest_cpu.push_back(longest(std::vector<double>(cpu_at(out.arrived), cpu_at(out.all_shown + 1))));
    const auto first_show = static_cast<std::size_t>(out.first_shown);
    first_cpu.push_back(std::max(out.frame_cpu[first_show - 1], out.frame_cpu[first_show]));
    steady_cpu.push_back(median(std::vector<double>(cpu_at(out.all_shown + 10), out.frame_cpu.end())));
    longest_loading.push_back(longest(loading));
    median_loading.push_back(median(loading));
    first_frame.push_back(std::max(out.frames[first_show - 1], out.frames[first_show]));
    steady_frame.push_back(median(steady));
    until_all.push_back(Milliseconds(out.until_all).count());
    const std::vector<double> loading_cpu(cpu_at(out.arrived), cpu_at(out.all_shown + 1));
    std::fprintf(
        stderr,
        "round %d: %zu frames while loading, longest %.1f ms, most processor time %.1f ms in frame %td;"
        " first shown (frame %d) %.2f ms, steady %.2f ms\n",
        round + 1, loading.size(), longest_loading.back(), longest_cpu.back(),
        std::ranges::max_element(loading_cpu) - loading_cpu.begin(), out.first_shown - out.arrived,
        first_frame.back(), steady_frame.back());
  }
  const double steady = median(steady_frame);
  const double first = median(first_frame);
  std::printf("ten 2560 x 1600 JPEGs arriving at once in the drawer's gallery (medians of %d rounds):\n",
              rounds);
  std::printf("  longest frame while they decode and load: %.1f ms (goal: under 16 ms)\n",
              median(longest_loading));
  std::printf("  median frame meanwhile: %.2f ms\n", median(median_loading));
  std::printf(
      "  the frame that first shows a picture: %.2f ms; a steady frame: %.2f ms; ratio %.2f (goal: at most "
      "1.5)\n",
      first, steady, steady > 0 ? first / steady : 0.0);
  std::printf("  until the last is shown: %.0f ms\n", median(until_all));
  // On a busy machine the wall times above also hold waits for a processor.
  std::printf(
      "  the window thread's processor time: at most %.2f ms in a frame while loading; %.2f ms in the\n"
      "  frame that first shows a picture against %.2f ms in a steady one\n",
      median(longest_cpu), median(first_cpu), median(steady_cpu));
  return 0;
}
