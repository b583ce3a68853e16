// The About band in a real window under Xvfb: at its first moment no square
// is filled, so the mark's centres show the dialog's own background; with
// reduced motion the first frame already shows the final picture, the
// first square filled in its colour.
#define GLFW_INCLUDE_NONE
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "support/patience.h"
#include "support/state_fakes.h"
#include "support/xvfb_display.h"
#include "ui/context/gui_frame_context.h"
#include "ui/dialogs/about_band.h"
#include "ui/frame/frame.h"
#include "ui/library/window_probe.h"
#include "ui/state/about_state.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/window_host.h"
#include "ui/widgets/area.h"

namespace vakro::ui::dialogs {
namespace {

using state::testing::StateFixture;
using namespace library::window_testing;

class AboutWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.running()) GTEST_SKIP() << display_.reason();
  }
  const test_support::XvfbDisplay& display_ = test_support::program_display();
};

struct Shot {
  Screenshot picture;
  Rect band;
};

// The About dialog in a dark window; the page opened far in the future
// stays at its first moment.
std::optional<Shot> about_shot(StateFixture& state, double opened_at) {
  std::optional<Shot> shot;
  int asked_at = -1;
  const test_support::Patience patience;
  const auto ran = run_passes([&](int pass, Ui& root) {
    GuiContext& context = root.context();
    if (pass == 0) {
      rest_pointer_in_corner(context);
    }
    GuiFrameContext(context).put(state::kAboutStateId, state::AboutPageState{.opened_at = opened_at});
    frame::draw_frame(state.app, root, state.shell);
    if (auto taken = context.take_screenshot()) {
      for (const WidgetRecord& r : context.accessibility()) {
        if (r.type == WidgetType::Image && r.label == "Vakro Launcher")
          shot = Shot{std::move(*taken), r.rect};
      }
      return false;
    }
    if (pass >= 5 && asked_at < 0 && !context.fonts_pending()) {
      context.request_screenshot();
      asked_at = pass;
    }
    context.request_repaint();
    return patience.lasts();
  });
  EXPECT_TRUE(ran.has_value()) << ran.error();
  return shot;
}

Vec2 square_centre(const Rect& band, std::size_t square) {
  return band.center() + (kMarkSquares[square].centre_units - Vec2{256, 256}) * kMarkScale;
}

TEST_F(AboutWindow, FirstPictureThenFinalPictureWithReducedMotion) {
  StateFixture state(dark_settings("en"));
  state.shell.reduce_motion = false;
  state.app.open_dialog = state::dialogs::About{};

  const std::optional<Shot> first = about_shot(state, 1e12);
  ASSERT_TRUE(first);
  keep_for_eyes(first->picture, "about-band-first");
  const Rgb background = rgb(kDarkPalette.background);
  for (std::size_t square = 0; square < kMarkSquares.size(); ++square) {
    const Vec2 at = square_centre(first->band, square);
    const Rgb seen = pixel(first->picture, static_cast<int>(at.x), static_cast<int>(at.y));
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(seen[c], background[c], 2) << "square " << square;
  }

  state.app.settings.vakro.reduce_motion = true;
  state.app.open_dialog = state::dialogs::About{};
  const std::optional<Shot> last = about_shot(state, 1e12);
  ASSERT_TRUE(last);
  keep_for_eyes(last->picture, "about-band-final");
  for (std::size_t square = 0; square < kMarkSquares.size(); ++square) {
    const Vec2 at = square_centre(last->band, square);
    const Rgb seen = pixel(last->picture, static_cast<int>(at.x), static_cast<int>(at.y));
    const Rgb wanted = over(scale_colour(kMarkSquares[square].colour, 0.86), background);
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(seen[c], wanted[c], 6) << "square " << square;
  }
}

// The band's own repaints alone redraw its rectangle and keep the rest:
// the window then shows, pixel for pixel, what a pass of the whole window
// draws (the band held still at its first moment), in either direction.
TEST_F(AboutWindow, TheBandsOwnPassesShowWhatAWholePassDraws) {
  for (const char* language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    StateFixture state(dark_settings(language));
    state.shell.reduce_motion = false;
    state.app.open_dialog = state::dialogs::About{};
    std::optional<Screenshot> partial, whole;
    std::optional<Rect> damage, band;
    int partial_passes = 0;
    bool asked = false;
    const test_support::Patience patience;
    const auto ran = run_passes([&](int pass, Ui& root) {
      GuiContext& context = root.context();
      if (pass == 0) {
        rest_pointer_in_corner(context);
      }
      GuiFrameContext(context).put(state::kAboutStateId, state::AboutPageState{.opened_at = 1e12});
      const std::optional<Rect> redrawn = context.pass_damage();
      frame::draw_frame(state.app, root, state.shell);
      if (auto taken = context.take_screenshot()) {
        (partial ? whole : partial) = std::move(taken);
        asked = false;
        if (whole) return false;
      }
      for (const WidgetRecord& r : context.accessibility())
        if (r.type == WidgetType::Image && r.label == "Vakro Launcher") band = r.rect;
      if (context.fonts_pending() || pass < 5) {
        context.request_repaint();
      } else if (!partial) {
        // From here on only the band asks for passes.
        partial_passes += redrawn.has_value();
        if (redrawn && partial_passes >= 3 && !asked) {
          damage = redrawn;
          context.request_screenshot();
          asked = true;
        }
      } else if (!asked && !redrawn) {
        context.request_screenshot();
        asked = true;
      } else if (!asked) {
        context.request_repaint();
      }
      return patience.lasts();
    });
    ASSERT_TRUE(ran.has_value()) << ran.error();
    ASSERT_TRUE(partial && whole && band);
    EXPECT_EQ(damage, band);
    keep_for_eyes(*partial, std::string("about-band-partial-") + language);
    ASSERT_EQ(partial->rgba.size(), whole->rgba.size());
    int differing = 0;
    for (std::size_t i = 0; i < partial->rgba.size(); ++i) differing += partial->rgba[i] != whole->rgba[i];
    EXPECT_EQ(differing, 0) << "bytes differ between the band's pass and the whole window's";
  }
}

}  // namespace
}  // namespace vakro::ui::dialogs
