// Pictures in a real window under Xvfb: a large JPEG is decoded on the
// picture thread while the window keeps drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/photograph.h"
#include "support/scripted_app.h"
#include "support/xvfb_display.h"
#include "ui/toolkit/image_cache.h"
#include "ui/toolkit/window_host.h"

namespace vakro::ui {
namespace {

using Clock = std::chrono::steady_clock;

using test_support::ScriptedApp;

TEST(PictureWindow, FramesKeepComingWhileAPictureDecodes) {
  const test_support::XvfbDisplay& display = test_support::program_display();
  if (!display.running()) GTEST_SKIP() << display.reason();
  const SharedBytes jpeg = test_support::photograph_jpeg(0);
  // The decode alone, for comparison with the frames drawn meanwhile.
  const auto decode_began = Clock::now();
  ASSERT_TRUE(decode_image(*jpeg, "shot.jpg", {}, Vec2{800, 500}).has_value());
  const auto decode_time = Clock::now() - decode_began;

  constexpr int kAskedAt = 3;
  std::optional<int> drawn_at;
  std::vector<Clock::duration> frames;
  Clock::time_point last;
  const Rect box = Rect::from_min_size({40, 40}, {800, 500});
  HostOptions host;
  host.follow_desktop_theme = false;
  WindowOptions options;
  options.title = "pictures";
  options.app_id = "example.vakro.test";
  const auto ran = run_window(options, host, [&](CreationContext&) {
    return std::make_unique<ScriptedApp>([&](int pass, Ui& root) {
      GuiContext& context = root.context();
      const auto now = Clock::now();
      if (pass > kAskedAt) frames.push_back(now - last);
      last = now;
      if (pass >= kAskedAt) {
        const ImageEntry& picture = context.images().load("bytes://screenshots/app/one.jpg", jpeg,
                                                          box.size() * context.pixels_per_point());
        if (picture.state == ImageState::Ready) {
          root.painter().image(picture.texture, box, {{0, 0}, {1, 1}}, Colour::white());
          if (!drawn_at) drawn_at = pass;
        }
        EXPECT_NE(picture.state, ImageState::Failed) << picture.error;
      }
      // Frames keep coming, as under an animation, until the picture is drawn.
      if ((drawn_at && pass > *drawn_at + 2) || now - decode_began > std::chrono::seconds(30)) return false;
      context.request_repaint();
      return true;
    });
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  ASSERT_TRUE(drawn_at.has_value());
  const int k = *drawn_at - kAskedAt;
  // The decode did not hold up the frames: several were drawn meanwhile,
  // none as long as the decode itself.
  EXPECT_GE(k, 2);
  ASSERT_FALSE(frames.empty());
  const auto longest = *std::max_element(frames.begin(), frames.end());
  EXPECT_LT(longest, decode_time) << "decode "
                                  << std::chrono::duration<double, std::milli>(decode_time).count()
                                  << " ms, longest frame "
                                  << std::chrono::duration<double, std::milli>(longest).count() << " ms";
  RecordProperty("frames_until_drawn", k);
  RecordProperty("longest_frame_us",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(longest).count()));
}

}  // namespace
}  // namespace vakro::ui
