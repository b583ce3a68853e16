// The add-repository page in a real window under Xvfb: the backdrop dims
// what lies behind by black at alpha 100, and the page sits in the window
// frame of the toolkit's style.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "support/patience.h"
#include "support/state_fakes.h"
#include "support/xvfb_display.h"
#include "text/translate.h"
#include "ui/frame/frame.h"
#include "ui/toolkit/window_host.h"
#include "window_probe.h"

namespace vakro::ui::library {
namespace {

using state::testing::StateFixture;
using namespace window_testing;

class AddRepositoryWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.running()) GTEST_SKIP() << display_.reason();
  }
  const test_support::XvfbDisplay& display_ = test_support::program_display();
};

TEST_F(AddRepositoryWindow, TheBackdropDimsTheWindowAndThePageSitsInTheWindowFrame) {
  for (const char* language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    StateFixture state(dark_settings(language));
    std::optional<Screenshot> before;
    std::optional<Screenshot> after;
    std::optional<Rect> field;
    std::optional<Rect> cancel;
    Colour window_fill;
    int asked_at = -1;
    int opened_at = 0;
    const test_support::Patience patience;
    const auto ran = run_passes([&](int pass, Ui& root) {
      GuiContext& context = root.context();
      if (pass == 0) {
        glfwSetCursorPos(glfwGetCurrentContext(), 8, 8);
        context.push_input(PointerMoved{{8, 8}});
      }
      frame::draw_frame(state.app, root, state.shell);
      // The modal learns its size in its first pass and shows from the next.
      if (asked_at < 0 && pass >= opened_at + 5 && !context.fonts_pending()) {
        context.request_screenshot();
        asked_at = pass;
      }
      if (std::optional<Screenshot> shot = context.take_screenshot()) {
        if (!before) {
          before = std::move(shot);
          state::AddRepositoryState& page =
              context.memory<state::AddRepositoryState>(Id::from(state::kAddRepositoryId));
          page.open = true;
          page.url = "https://repo.example/tools.json";
          asked_at = -1;
          opened_at = pass;
        } else {
          after = std::move(shot);
          window_fill = context.style().visuals.window_fill;
          for (const WidgetRecord& record : context.accessibility()) {
            if (record.type == WidgetType::TextEdit && record.label == text::tr("Repository URL (HTTPS)"))
              field = record.rect;
            if (record.type == WidgetType::Button && record.label == text::tr("Cancel")) cancel = record.rect;
          }
          return false;
        }
      }
      context.request_repaint();
      return patience.lasts();
    });
    ASSERT_TRUE(ran.has_value()) << ran.error();
    ASSERT_TRUE(before && after);
    keep_for_eyes(*after, std::string("add-repository-") + language);
    ASSERT_TRUE(field && cancel);

    // Far from the page and its shadow: what lay there, darkened by alpha 100.
    for (const auto& [x, y] : {std::pair{12, 300}, std::pair{after->width - 12, after->height - 12}}) {
      const Rgb under = pixel(*before, x, y);
      const Rgb dimmed = pixel(*after, x, y);
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(dimmed[c], std::lround(under[c] * (155.0 / 255.0)), 1) << x << "," << y;
    }
    // Beside "Cancel", in the middle of the column, the frame's fill shows.
    const int x = static_cast<int>(std::floor(field->center().x));
    const int y = static_cast<int>(std::floor(cancel->center().y));
    EXPECT_GT(std::abs(x - cancel->center().x), cancel->width());
    EXPECT_EQ(pixel(*after, x, y), (Rgb{window_fill.r, window_fill.g, window_fill.b}));
  }
}

}  // namespace
}  // namespace vakro::ui::library
