// The card grid of the whole window under Xvfb, probed by pixel in the
// light and dark looks and in Arabic: each card's fill and hairline border,
// and the accent position tag at the start edge of the header band (the
// right edge in Arabic, where the first app's card is the rightmost).
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/brand.h"
#include "support/patience.h"
#include "support/state_fakes.h"
#include "support/xvfb_display.h"
#include "text/translate.h"
#include "ui/frame/frame.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/window_host.h"
#include "window_probe.h"

namespace vakro::ui::library {
namespace {

using state::testing::StateFixture;
using namespace window_testing;

constexpr Rgb kTagFill{35, 112, 180};

// Pixels of exactly `colour` in [x0, x1) × [y0, y1), clipped to the shot.
int count(const Screenshot& shot, const Rgb& colour, int x0, int x1, int y0, int y1) {
  int found = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, shot.height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, shot.width); ++x) found += pixel(shot, x, y) == colour;
  }
  return found;
}

// The cards' click areas in catalogue order, as the last pass recorded them.
std::vector<std::optional<Rect>> card_rects(const GuiContext& context) {
  std::vector<std::optional<Rect>> rects;
  for (const catalog::KnownProduct& product : catalog::current_brand().products) {
    const std::string label =
        text::fill_placeholders(text::tr("{name} details"), {{"name", product.display_name}});
    std::optional<Rect> found;
    for (const WidgetRecord& record : context.accessibility()) {
      if (record.type == WidgetType::Button && record.label == label) found = record.rect;
    }
    rects.push_back(found);
  }
  return rects;
}

struct WindowLook {
  const char* name;
  settings::ThemeChoice theme;
  const char* language;
  const ThemePalette& palette;
  Rgb background;
};

class GridWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.running()) GTEST_SKIP() << display_.reason();
  }
  const test_support::XvfbDisplay& display_ = test_support::program_display();
};

TEST_F(GridWindow, CardsTakeThePaletteAndTheTagStandsAtTheBandsStartEdge) {
  const WindowLook looks[] = {
      {"light", settings::ThemeChoice::Light, "en", kLightPalette, {242, 241, 238}},
      {"dark", settings::ThemeChoice::Dark, "en", kDarkPalette, {18, 19, 22}},
      {"arabic", settings::ThemeChoice::Light, "ar", kLightPalette, {242, 241, 238}},
  };
  for (const WindowLook& look : looks) {
    SCOPED_TRACE(look.name);
    settings::Settings chosen = settings::default_settings();
    chosen.theme = look.theme;
    chosen.language = look.language;
    chosen.view = settings::ViewMode::Grid;
    StateFixture state(chosen);
    std::optional<Screenshot> shot;
    std::vector<std::optional<Rect>> cards;
    bool asked = false;
    const test_support::Patience patience;
    const auto ran = run_passes([&](int pass, Ui& root) {
      GuiContext& context = root.context();
      // The pointer rests on the title, away from every card: no tint.
      if (pass == 0) {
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
        cards = card_rects(context);
        return false;
      }
      context.request_repaint();
      return patience.lasts();
    });
    ASSERT_TRUE(ran.has_value()) << ran.error();
    ASSERT_TRUE(shot.has_value());
    keep_for_eyes(*shot, std::string("grid-") + look.name);

    ASSERT_GE(cards.size(), 2u);
    ASSERT_TRUE(cards[0] && cards[1]) << "no card of the first two apps was recorded";
    const Rect first = *cards[0];
    // The first app's card opens the row at its start edge.
    for (const std::optional<Rect>& other : cards) {
      if (!other || std::abs(other->min.y - first.min.y) > 0.5f) continue;
      if (std::string_view(look.language) == "ar") {
        EXPECT_GE(first.min.x, other->min.x);
      } else {
        EXPECT_LE(first.min.x, other->min.x);
      }
    }
    const int left = static_cast<int>(std::floor(first.min.x));
    const int right = static_cast<int>(std::ceil(first.max.x));
    const int top = static_cast<int>(std::floor(first.min.y));
    ASSERT_LT(top + 200, shot->height);

    // Fill: the inset margin beside the body, and the gap between the
    // divider and the body in the card's middle.
    EXPECT_EQ(pixel(*shot, left + 10, top + 200), look.background);
    EXPECT_EQ(pixel(*shot, (left + right) / 2, top + 48), look.background);

    // Border: the hairline over the fill along the card's top edge and, where
    // the grid starts, its outer side. The toolkit's anti-aliased 1 px stroke
    // may share its ink between two neighbouring pixels, so the test weighs
    // the ink across the edge: as much as one hairline pixel over the fill.
    const Rgb hairline =
        over(look.palette.border, Colour::opaque(static_cast<std::uint8_t>(look.background[0]),
                                                 static_cast<std::uint8_t>(look.background[1]),
                                                 static_cast<std::uint8_t>(look.background[2])));
    const int expected_ink = std::abs(look.background[0] - hairline[0]);
    const auto ink_across = [&](int x, int y, bool vertical) {
      int ink = 0;
      for (int step = -2; step <= 2; ++step) {
        const Rgb px = vertical ? pixel(*shot, x, y + step) : pixel(*shot, x + step, y);
        ink += std::abs(look.background[0] - px[0]);
      }
      return ink;
    };
    for (const int x : {left + 10, (left + right) / 2, right - 30}) {
      EXPECT_NEAR(ink_across(x, top, true), expected_ink, 4) << "top border at x " << x;
    }
    if (std::string_view(look.language) != "ar") {
      EXPECT_NEAR(ink_across(left, top + 200, false), expected_ink, 4) << "left border";
    }

    // The position tag in the accent fill at the band's start edge, none at its far end.
    const int band_top = top + 6;
    const int band_bottom = top + 34;
    const int near_start = std::string_view(look.language) == "ar"
                               ? count(*shot, kTagFill, right - 100, right - 20, band_top, band_bottom)
                               : count(*shot, kTagFill, left + 20, left + 100, band_top, band_bottom);
    const int near_end = std::string_view(look.language) == "ar"
                             ? count(*shot, kTagFill, left + 20, left + 100, band_top, band_bottom)
                             : count(*shot, kTagFill, right - 100, right - 20, band_top, band_bottom);
    EXPECT_GE(near_start, 40);
    EXPECT_EQ(near_end, 0);
  }
}

}  // namespace
}  // namespace vakro::ui::library
