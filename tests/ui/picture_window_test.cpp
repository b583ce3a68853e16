// Pictures in a real window under Xvfb: a large JPEG is decoded on the
// picture thread while the window keeps drawing. How long its frames take
// meanwhile is picture_bench's to report.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "support/photograph.h"
#include "support/scripted_app.h"
#include "support/xvfb_display.h"
#include "ui/toolkit/image_cache.h"
#include "ui/toolkit/window_host.h"

namespace vakro::ui {
namespace {

using test_support::ScriptedApp;

// Holds the picture thread after its first decode until opened (or a
// minute has gone, so that a window that stopped drawing ends the test).
class PictureThreadHold {
 public:
  // Runs on the picture thread after each decode.
  void after_decode() {
    std::unique_lock lock(mutex_);
    if (std::exchange(first_, false)) {
      holding_ = true;
      opened_.wait_for(lock, std::chrono::minutes(1), [this] { return open_; });
      holding_ = false;
    }
  }
  bool holding() {
    std::lock_guard lock(mutex_);
    return holding_;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool first_ = true;
  bool holding_ = false;
  bool open_ = false;
};

TEST(PictureWindow, FramesKeepComingWhileAPictureDecodes) {
  const test_support::XvfbDisplay& display = test_support::program_display();
  if (!display.running()) GTEST_SKIP() << display.reason();
  constexpr std::string_view kSmall =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8"/></svg>)";
  const std::vector<std::uint8_t> small(kSmall.begin(), kSmall.end());
  const SharedBytes jpeg = test_support::photograph_jpeg(0);

  // The picture thread is held after a small picture of ours (decoded on
  // that thread, never in a child that could race the photograph), the
  // photograph asked for once it holds, until the window has drawn this many
  // frames meanwhile.
  constexpr int kAskedAt = 3;
  constexpr int kFramesWhileHeld = 5;
  PictureThreadHold hold;
  int frames_while_held = 0;
  int frames_after_hold = 0;  // until the photograph is drawn
  std::optional<int> drawn_at;
  bool photograph_asked = false;
  const Rect box = Rect::from_min_size({40, 40}, {800, 500});
  HostOptions host;
  host.follow_desktop_theme = false;
  WindowOptions options;
  options.title = "pictures";
  options.app_id = "example.vakro.test";
  const auto ran = run_window(options, host, [&](CreationContext&) {
    return std::make_unique<ScriptedApp>([&](int pass, Ui& root) {
      GuiContext& context = root.context();
      if (pass == kAskedAt) {
        context.images().set_on_decoded([&hold, &context] {
          hold.after_decode();
          context.request_repaint();
        });
      }
      // Asked for in every pass, as a drawn picture is: one the pass before
      // did not ask for may be dropped before it decodes.
      if (pass >= kAskedAt)
        (void)context.images().load("bytes://hold.svg", small, Vec2{8, 8}, PictureOrigin::Ours);
      if (!photograph_asked && pass >= kAskedAt && hold.holding()) photograph_asked = true;
      if (photograph_asked) {
        const ImageEntry& picture = context.images().load("bytes://screenshots/app/one.jpg", jpeg,
                                                          box.size() * context.pixels_per_point());
        if (picture.state == ImageState::Failed) {
          ADD_FAILURE() << picture.error;
          hold.open();
          return false;
        }
        if (picture.state == ImageState::Ready) {
          root.painter().image(picture.texture, box, {{0, 0}, {1, 1}}, Colour::white());
          if (!drawn_at) drawn_at = pass;
        } else if (frames_while_held < kFramesWhileHeld) {
          if (hold.holding() && ++frames_while_held == kFramesWhileHeld) hold.open();
        } else {
          ++frames_after_hold;
        }
      }
      // Frames keep coming, as under an animation, until the picture is drawn.
      if (drawn_at && pass > *drawn_at + 2) return false;
      context.request_repaint();
      return true;
    });
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  // The window drew on while the picture thread could not decode: it never
  // waits for a decode. Opened by the frames, not by the hold's minute.
  EXPECT_EQ(frames_while_held, kFramesWhileHeld);
  EXPECT_TRUE(drawn_at.has_value());
  RecordProperty("frames_after_hold", frames_after_hold);
}

}  // namespace
}  // namespace vakro::ui
