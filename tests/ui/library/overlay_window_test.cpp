// The details drawer over the card grid in a real window under Xvfb: the
// scrim left of the drawer darkens what lies under it by the theme's alpha.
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

#include "support/details_record.h"
#include "support/patience.h"
#include "support/state_fakes.h"
#include "support/xvfb_display.h"
#include "text/translate.h"
#include "ui/frame/frame.h"
#include "ui/library/details_geometry.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/window_host.h"
#include "window_probe.h"

namespace vakro::ui::library {
namespace {

using state::testing::StateFixture;
using namespace window_testing;

struct Look {
  const char* name;
  settings::ThemeChoice theme;
  const ThemePalette& palette;
  std::uint8_t scrim_alpha;
};

class DrawerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.running()) GTEST_SKIP() << display_.reason();
  }
  const test_support::XvfbDisplay& display_ = test_support::program_display();
};

TEST_F(DrawerWindow, TheScrimDarkensTheGridLeftOfTheDrawer) {
  static const catalog::Brand record = vakro::testing::details_record();
  const Look looks[] = {
      {"dark", settings::ThemeChoice::Dark, kDarkPalette, 170},
      {"light", settings::ThemeChoice::Light, kLightPalette, 105},
  };
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    vakro::testing::install_details_record(record);
    settings::Settings chosen = settings::default_settings();
    chosen.theme = look.theme;
    chosen.language = "en";
    chosen.view = settings::ViewMode::Grid;
    StateFixture state(chosen);
    // The drawer stands open in the frame that asks for it.
    state.shell.reduce_motion = true;
    std::optional<Screenshot> closed;
    std::optional<Screenshot> open;
    std::optional<Rect> screen;
    int asked_at = -1;
    int opened_at = 0;
    const test_support::Patience patience;
    const auto ran = run_passes([&](int pass, Ui& root) {
      GuiContext& context = root.context();
      // The pointer rests on the title, away from every card and the scrim.
      if (pass == 0) {
        glfwSetCursorPos(glfwGetCurrentContext(), 8, 8);
        context.push_input(PointerMoved{{8, 8}});
      }
      frame::draw_frame(state.app, root, state.shell);
      screen = context.screen_rect();
      if (auto shot = context.take_screenshot()) {
        if (!closed) {
          closed = std::move(shot);
          state.app.selected_app = state.app.apps.front().id();
          opened_at = pass;
        } else {
          open = std::move(shot);
          return false;
        }
      }
      const bool wanted = !closed ? asked_at < 0 : asked_at < opened_at && pass >= opened_at + 3;
      if (pass >= 5 && wanted && !context.fonts_pending()) {
        context.request_screenshot();
        asked_at = pass;
      }
      context.request_repaint();
      return patience.lasts();
    });
    ASSERT_TRUE(ran.has_value()) << ran.error();
    ASSERT_TRUE(closed && open && screen);
    keep_for_eyes(*open, std::string("drawer-") + look.name);

    const DrawerPlace place = drawer_place(*screen, 1.0f);
    const Rgb background = rgb(look.palette.background);
    const Rgb darkened = over(Colour::black_alpha(look.scrim_alpha), background);
    // Every background pixel of the closed window between the title and the
    // footer, left of the drawer, is that darkened colour once it opens.
    int probed = 0;
    for (int y = static_cast<int>(place.scrim.min.y) + 1; y < static_cast<int>(place.scrim.max.y) - 1;
         y += 7) {
      for (int x = 1; x < static_cast<int>(place.drawer.min.x) - 40; x += 13) {
        if (pixel(*closed, x, y) != background) continue;
        ++probed;
        const Rgb seen = pixel(*open, x, y);
        for (std::size_t c = 0; c < 3; ++c) ASSERT_NEAR(seen[c], darkened[c], 1) << "at " << x << ", " << y;
      }
    }
    EXPECT_GT(probed, 100);
    // Over the footer the scrim stops.
    const int footer_y = static_cast<int>(place.scrim.max.y) + 10;
    EXPECT_EQ(pixel(*open, 30, footer_y), pixel(*closed, 30, footer_y));
  }
}

}  // namespace
}  // namespace vakro::ui::library
