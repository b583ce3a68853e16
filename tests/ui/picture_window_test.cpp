// Pictures in a real window under Xvfb: a large JPEG is decoded on the
// picture thread while the window keeps drawing.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/xvfb_display.h"
#include "ui/toolkit/image_cache.h"
#include "ui/toolkit/window_host.h"

namespace vakro::ui {
namespace {

using Clock = std::chrono::steady_clock;

class ScriptedApp final : public WindowAppInterface {
 public:
  using Pass = std::function<bool(int pass, Ui& root)>;
  explicit ScriptedApp(Pass pass) : pass_(std::move(pass)) {}
  void pass_logic(GuiContext&) override {}
  void draw_pass(Ui& root) override {
    if (!pass_(number_++, root)) root.context().send_window_command(WindowCommand::Close);
  }
  void store_settings(settings::TextStore&) override {}

 private:
  Pass pass_;
  int number_ = 0;
};

// A photograph-sized JPEG with detail everywhere, so it takes its time.
SharedBytes large_jpeg() {
  constexpr int kWidth = 2560, kHeight = 1600;
  std::vector<std::uint8_t> rgba(std::size_t(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &rgba[(std::size_t(y) * kWidth + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 7 + y);
      p[1] = static_cast<std::uint8_t>(x ^ y);
      p[2] = static_cast<std::uint8_t>(y * 3);
      p[3] = 255;
    }
  }
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  stbi_write_jpg_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      bytes.get(), kWidth, kHeight, 4, rgba.data(), 90);
  return bytes;
}

TEST(PictureWindow, FramesKeepComingWhileAPictureDecodes) {
  test_support::XvfbDisplay display;
  if (!display.running()) GTEST_SKIP() << display.reason();
  const SharedBytes jpeg = large_jpeg();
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
