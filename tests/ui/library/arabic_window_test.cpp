// Arabic in the whole window under Xvfb: the removal dialog over the card
// grid and the footer below it. Each text's first letter is the rightmost
// glyph the painter received, and the screen agrees: the text's rightmost
// ink lies on that glyph.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/painted_text.h"
#include "support/state_fakes.h"
#include "support/xvfb_display.h"
#include "text/language.h"
#include "ui/frame/footer.h"
#include "ui/frame/frame.h"
#include "ui/toolkit/font_definitions.h"
#include "window_probe.h"

namespace vakro::ui::library {
namespace {

using state::testing::current_view;
using state::testing::StateFixture;
using namespace window_testing;

// The colour most of the rectangle shows: what the text is drawn on.
Rgb ground(const Screenshot& shot, const Rect& rect) {
  std::map<Rgb, int> seen;
  for (int y = static_cast<int>(rect.min.y); y < static_cast<int>(rect.max.y); ++y) {
    for (int x = static_cast<int>(rect.min.x); x < static_cast<int>(rect.max.x); ++x)
      ++seen[pixel(shot, x, y)];
  }
  Rgb most{};
  int count = -1;
  for (const auto& [colour, n] : seen) {
    if (n > count) {
      most = colour;
      count = n;
    }
  }
  return most;
}

// The rightmost column in the rectangle with a pixel far from its ground.
std::optional<int> rightmost_ink(const Screenshot& shot, const Rect& rect) {
  const Rgb under = ground(shot, rect);
  for (int x = static_cast<int>(rect.max.x) - 1; x >= static_cast<int>(rect.min.x); --x) {
    for (int y = static_cast<int>(rect.min.y); y < static_cast<int>(rect.max.y); ++y) {
      const Rgb p = pixel(shot, x, y);
      if (std::abs(p[0] - under[0]) + std::abs(p[1] - under[1]) + std::abs(p[2] - under[2]) > 90) return x;
    }
  }
  return std::nullopt;
}

struct Placed {
  char32_t character = 0;
  Rect glyph;
};
// The rightmost glyph the painter placed in the rectangle.
std::optional<Placed> rightmost_glyph(const std::vector<PaintedText>& painted, const Rect& area) {
  std::optional<Placed> found;
  for (const PaintedText& text : painted) {
    for (std::size_t i = 0; i < text.glyphs.size(); ++i) {
      const Rect& glyph = text.glyphs[i];
      if (area.contains(glyph.center()) && (!found || glyph.max.x > found->glyph.max.x))
        found = Placed{text.characters[i], glyph};
    }
  }
  return found;
}

class ArabicWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.running()) GTEST_SKIP() << display_.reason();
  }
  const test_support::XvfbDisplay& display_ = test_support::program_display();
};

TEST_F(ArabicWindow, TheRemovalDialogAndTheFooterReadFromTheRight) {
  StateFixture state(dark_settings("ar"));
  state.app.settings.last_check = state.host->now - 600;
  state.app.open_dialog = state::dialogs::Uninstall{state.app.apps.front().id()};
  std::optional<Screenshot> shot;
  std::vector<WidgetRecord> records;
  std::vector<PaintedText> painted;
  bool asked = false;
  const auto ran = run_passes([&](int pass, Ui& root) {
    GuiContext& context = root.context();
    if (pass == 0) {
      install_fonts(context, nullptr);  // as the window's creator does
      context.record_painted_text(true);
      glfwSetCursorPos(glfwGetCurrentContext(), 8, 8);
      context.push_input(PointerMoved{{8, 8}});
    }
    frame::draw_frame(state.app, root, state.shell);
    if (pass >= 5 && !asked && !context.fonts_pending()) {
      context.request_screenshot();
      asked = true;
    }
    shot = context.take_screenshot();
    if (shot) {
      // The records of the pass before the one just shown, which drew the same.
      records = context.accessibility();
      painted = context.pass_record().painted_text();
      return false;
    }
    context.request_repaint();
    return pass < 5000;
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  ASSERT_TRUE(shot.has_value());
  keep_for_eyes(*shot, "arabic-removal-dialog");
  text::set_language(*text::language_by_code("ar"));

  const std::string photo = state.app.apps.front().product->display_name;
  struct Case {
    std::string text;
    WidgetType type;
  };
  const Case cases[] = {
      {"\u0625\u0632\u0627\u0644\u0629 \u062A\u062B\u0628\u064A\u062A " + photo + "\u061F",
       WidgetType::Label},
      {"\u0625\u0632\u0627\u0644\u0629 \u0627\u0644\u062A\u062B\u0628\u064A\u062A", WidgetType::Button},
      {frame::footer_status_text(current_view(), state.app), WidgetType::Label},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Rect> rect;
    for (const WidgetRecord& r : records) {
      if (r.label == c.text && r.type == c.type) rect = r.rect;
    }
    ASSERT_TRUE(rect) << "not drawn";
    const std::optional<Placed> right = rightmost_glyph(painted, *rect);
    // Inside the widget's edges, which a button's fill or focus ring may mark.
    const std::optional<int> ink = rightmost_ink(*shot, rect->shrink(2));
    ASSERT_TRUE(right && ink);
    EXPECT_EQ(right->character, test_support::first_letter_form(c.text));
    EXPECT_GE(*ink, right->glyph.min.x - 1);
    EXPECT_LE(*ink, right->glyph.max.x + 1);
  }
}

}  // namespace
}  // namespace vakro::ui::library
