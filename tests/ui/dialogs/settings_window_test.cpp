// The settings window over the whole window under Xvfb with an Arabic
// interface: the title's pixels end at the column's right edge, where
// "Done" ends, and none lie near its left edge.
#define GLFW_INCLUDE_NONE
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/patience.h"
#include "support/state_fakes.h"
#include "support/xvfb_display.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/frame/frame.h"
#include "ui/library/window_probe.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/window_host.h"

namespace vakro::ui::dialogs {
namespace {

using state::testing::StateFixture;
using namespace library::window_testing;

class SettingsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.running()) GTEST_SKIP() << display_.reason();
  }
  void TearDown() override { text::set_language(text::english()); }
  const test_support::XvfbDisplay& display_ = test_support::program_display();
};

TEST_F(SettingsWindow, ArabicTitleEndsAtTheColumnsRightEdge) {
  StateFixture state(dark_settings("ar"));
  state.shell.reduce_motion = true;
  state.app.open_dialog = state::dialogs::Settings{};
  std::optional<Screenshot> shot;
  std::optional<Rect> title;
  std::optional<Rect> done;
  const test_support::Patience patience;
  const auto ran = run_passes([&](int pass, Ui& root) {
    GuiContext& context = root.context();
    if (pass == 0) {
      // The launcher's fonts with their fallbacks, as the shell installs them.
      (void)install_fonts(context, nullptr);
      rest_pointer_in_corner(context);
    }
    frame::draw_frame(state.app, root, state.shell);
    if (auto taken = context.take_screenshot()) {
      shot = std::move(taken);
      for (const WidgetRecord& r : context.accessibility()) {
        if (r.label == text::tr("Settings") && r.type == WidgetType::Label) title = r.rect;
        if (r.label == text::tr("Done") && r.type == WidgetType::Button) done = r.rect;
      }
      return false;
    }
    if (pass >= 8 && !context.fonts_pending()) context.request_screenshot();
    context.request_repaint();
    return patience.lasts();
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  ASSERT_EQ(text::current_language().code, "ar");
  ASSERT_TRUE(shot && title && done);
  keep_for_eyes(*shot, "settings-arabic");

  const Rgb background = rgb(kDarkPalette.background);
  int leftmost = shot->width;
  int rightmost = -1;
  for (int y = static_cast<int>(title->min.y); y < static_cast<int>(title->max.y); ++y) {
    for (int x = static_cast<int>(done->max.x) - 400; x < static_cast<int>(done->max.x) + 20; ++x) {
      if (pixel(*shot, x, y) == background) continue;
      leftmost = std::min(leftmost, x);
      rightmost = std::max(rightmost, x);
    }
  }
  ASSERT_GE(rightmost, 0) << "no title pixels";
  EXPECT_NEAR(rightmost, done->max.x, 4);
  // A short word at the right: nothing near the column's left edge.
  EXPECT_GT(leftmost, done->max.x - 200);
}

}  // namespace
}  // namespace vakro::ui::dialogs
