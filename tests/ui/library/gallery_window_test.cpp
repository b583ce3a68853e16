// The lightbox in a real window under Xvfb, probed by pixel: a picture made
// at test time fills its box, and the backdrop darkens what lies under it.
// The window host's zoom-in cursor is made by GLFW on this display.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "catalog/catalog_lookup.h"
#include "gallery_pictures.h"
#include "support/details_record.h"
#include "support/patience.h"
#include "support/state_fakes.h"
#include "support/xvfb_display.h"
#include "ui/library/details_geometry.h"
#include "ui/library/screenshot_gallery.h"
#include "ui/toolkit/window_host.h"
#include "ui/widgets/area.h"
#include "window_probe.h"

namespace vakro::ui::library {
namespace {

using state::testing::StateFixture;
using namespace window_testing;

// Flat colours whose values are known beforehand, so a single pixel can stand for its area. The
// picture's three channels lie far apart, and swapped channels would miss by much more than the
// tolerance.
constexpr Colour kUnder = Colour::opaque(242, 241, 238);
constexpr testing::Rgb8 kPicture{40, 150, 90};

// Checks the channels one by one, so a failure names the place and each channel that is off.
void expect_near(const Rgb& seen, const Rgb& wanted, int tolerance, const char* where) {
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(seen[i], wanted[i], tolerance) << where << ", channel " << i;
}

class GalleryWindow : public ::testing::Test {
 protected:
  // A skip in SetUp keeps GoogleTest from running the case's body, so no window is opened when the
  // display isn't there.
  void SetUp() override {
    if (!display_.running()) GTEST_SKIP() << display_.reason();
  }
  const test_support::XvfbDisplay& display_ = test_support::program_display();
};

TEST_F(GalleryWindow, APictureFillsTheLightboxBoxOverTheDarkenedWindow) {
  // Static, so the installed record outlives the case.
  static const catalog::Brand record = vakro::testing::details_record();
  vakro::testing::install_details_record(record);
  const std::string id = vakro::testing::first_product_id();
  const catalog::ProductDetails& details = *catalog::product_details(id);
  StateFixture state;
  // 1600 by 1000 has the box's own 16:10 shape, so the picture can reach every corner without
  // bars.
  state.app.screenshots.insert_or_assign(
      state::ScreenshotKey{id, "shot-1"},
      state::screenshots::Loaded{testing::solid_jpeg(1600, 1000, kPicture)});
  state.app.lightbox_open = true;

  std::optional<Screenshot> shot;
  Rect screen;
  bool asked = false;
  const test_support::Patience patience;
  const auto ran = run_passes(
      [&](int pass, Ui& root) {
        GuiContext& context = root.context();
        screen = context.screen_rect();
        // Painted before the lightbox, to give the backdrop a known colour to darken.
        root.painter().rect_filled(screen, 0, kUnder);
        state::apply_picture_click(
            state.app, draw_lightbox(root, state::testing::current_view(&palette(context)), state.app,
                                     state.app.picture_index, details));
        const ImageEntry* image = context.images().find("bytes://screenshots/" + id + "/shot-1.jpg");
        const bool ready = image != nullptr && image->state == ImageState::Ready;
        // The shot is asked for once, and only when the picture is decoded and no fonts are
        // pending. Earlier it could catch the placeholder.
        if (pass >= 3 && ready && !asked && !context.fonts_pending()) {
          context.request_screenshot();
          asked = true;
        }
        shot = context.take_screenshot();
        if (shot) return false;
        // No input arrives in this window, so each pass asks for the next until the shot is taken
        // or the patience runs out.
        context.request_repaint();
        return patience.lasts();
      },
      false);
  ASSERT_TRUE(ran.has_value()) << ran.error();
  ASSERT_TRUE(shot.has_value());
  ASSERT_TRUE(state.app.lightbox_open);

  const Rect box = lightbox_box(screen);
  // Makes sure the box is large enough for the probes a few pixels inside its corners to land on
  // the picture.
  ASSERT_GT(box.width(), 100);
  const Rgb picture{kPicture.r, kPicture.g, kPicture.b};
  // JPEG keeps a flat colour within a few steps.
  expect_near(pixel(*shot, int(box.center().x), int(box.center().y)), picture, 4, "the box's middle");
  expect_near(pixel(*shot, int(box.min.x) + 3, int(box.min.y) + 3), picture, 4, "the box's top left");
  // The maximum edge lies just past the last pixel, so 4 back from it is as deep as 3 in from the
  // minimum.
  expect_near(pixel(*shot, int(box.max.x) - 4, int(box.max.y) - 4), picture, 4, "the box's bottom right");
  // Black at alpha 232 lets 23/255 of the colour beneath through, so a channel of 242 drops to
  // about 22. These areas are flat and never went through JPEG, so they are compared exactly.
  const Rgb darkened = over(Colour::black_alpha(232), kUnder);
  EXPECT_EQ(pixel(*shot, 20, int(screen.max.y) - 20), darkened);
  EXPECT_EQ(pixel(*shot, int(box.center().x), int(box.min.y) - 20), darkened);
}

TEST_F(GalleryWindow, TheZoomInCursorsPictureMakesACursorAndTheHostTakesIt) {
  bool made = false;
  WindowOptions options;
  options.title = "cursor";
  options.app_id = "example.vakro.test";
  HostOptions host;
  host.follow_desktop_theme = false;
  const auto ran = run_window(options, host, [&](CreationContext&) {
    return std::make_unique<PassApp>(
        [&](int pass, Ui& root) {
          if (pass == 0) {
            CursorImage zoom = zoom_in_cursor_image();
            // GLFWimage only points at the pixels, so `zoom` has to live until the cursor is made.
            // GLFW copies them in that call.
            const GLFWimage image{zoom.image.width, zoom.image.height, zoom.image.rgba.data()};
            GLFWcursor* cursor = glfwCreateCursor(&image, zoom.hot_x, zoom.hot_y);
            made = cursor != nullptr;
            if (cursor != nullptr) glfwDestroyCursor(cursor);
          }
          // The host puts it on its window after each pass.
          root.context().set_cursor(CursorIcon::ZoomIn);
          root.context().request_repaint();
          // Passes 0 to 3 run, which gives the host several turns at setting the cursor after the
          // one made by hand.
          return pass < 3;
        },
        false);
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  // Stays false if pass 0 never ran or GLFW returned no cursor.
  EXPECT_TRUE(made);
}

}  // namespace
}  // namespace vakro::ui::library
