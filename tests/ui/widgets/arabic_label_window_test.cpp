// An Arabic label in a real window under Xvfb, probed by pixel.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdlib>

#include "support/scripted_app.h"
#include "support/xvfb_display.h"
#include "ui/toolkit/fallback_fonts.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/window_host.h"
#include "ui/widgets/bidi_label.h"

namespace vakro::ui {
namespace {

using test_support::ScriptedApp;

// Draws the label, takes one screenshot and scans it: each pixel that differs from the background
// must have its centre inside the rectangle bidi_label returned. Without a display or an Arabic
// font the test is skipped, not failed.
TEST(ArabicLabelWindow, InkOnlyInsideTheLabelsRectangle) {
  const test_support::XvfbDisplay& display = test_support::program_display();
  if (!display.running()) GTEST_SKIP() << display.reason();
  if (!arabic_fallback_font()) GTEST_SKIP() << "no Arabic font here";
  std::optional<Screenshot> shot;
  bool asked = false;
  // A window that yields no screenshot stops after 30 seconds and fails at the assertion on shot.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  Rect label;
  WindowOptions options;
  options.title = "Vakro Launcher";
  options.app_id = "example.vakro.test";
  HostOptions host;
  host.follow_desktop_theme = false;
  const auto ran = run_window(options, host, [&](CreationContext&) {
    return std::make_unique<ScriptedApp>([&](int pass, Ui& root) {
      GuiContext& context = root.context();
      if (pass == 0) {
        install_fonts(context, nullptr);
        apply_theme(context, settings::ThemeChoice::Dark);
      }
      Ui area = root.child(Rect::from_min_size({40, 40}, {300, 200}), Direction::TopDown, "label");
      // "Hello (world) 123" in Arabic, with digits and brackets among it.
      label = bidi_label(area, "\u0645\u0631\u062D\u0628\u0627 (\u0639\u0627\u0644\u0645) 123", true,
                         {24.0f, FontFamily::proportional()}, LabelTone::Strong, Align::Right)
                  .rect;
      // The Arabic glyphs come with a build the label's text asks for.
      if (pass >= 2 && !asked && !context.fonts_pending()) {
        // Asked for once; the picture may arrive in a later pass, so take_screenshot is tried in
        // each.
        context.request_screenshot();
        asked = true;
      }
      shot = context.take_screenshot();
      if (!shot && std::chrono::steady_clock::now() < give_up) {
        context.request_repaint();
        return true;
      }
      return false;
    });
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  ASSERT_TRUE(shot.has_value());
  if (const char* folder = std::getenv("VAKRO_TEST_SCREENSHOTS")) {  // to look at by eye
    const std::string file = std::string(folder) + "/arabic-label.png";
    stbi_write_png(file.c_str(), shot->width, shot->height, 4, shot->rgba.data(), shot->width * 4);
  }
  // The match is exact, so blended glyph edges count as ink too.
  const std::array<int, 3> background{0x12, 0x13, 0x16};
  int ink = 0;
  // The scan takes in 500 by 300 pixels, more than the area at 40 to 340 by 40 to 240, to catch
  // ink that strays outside it.
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 500; ++x) {
      const auto* p = &shot->rgba[static_cast<std::size_t>((y * shot->width + x) * 4)];
      if (std::array<int, 3>{p[0], p[1], p[2]} == background) continue;
      EXPECT_TRUE(label.contains(Vec2{x + 0.5f, y + 0.5f})) << "ink at " << x << "," << y;
      ++ink;
    }
  }
  // With no ink at all the loop would check nothing and pass, hence a lower bound.
  EXPECT_GT(ink, 300);
}

}  // namespace
}  // namespace vakro::ui
