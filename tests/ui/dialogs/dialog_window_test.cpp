// A dialog over the whole window under Xvfb, in both themes: the backdrop
// darkens the window, the dialog is filled with the background and edged
// with the strong border, and Esc through the window's input queue closes
// it.
#define GLFW_INCLUDE_NONE
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "support/patience.h"
#include "support/state_fakes.h"
#include "support/xvfb_display.h"
#include "ui/dialogs/dialog_header.h"
#include "ui/frame/frame.h"
#include "ui/library/window_probe.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/window_host.h"

namespace vakro::ui::dialogs {
namespace {

using state::testing::StateFixture;
using namespace library::window_testing;

struct Look {
  const char* name;
  settings::ThemeChoice theme;
  const ThemePalette& palette;
};

class DialogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.running()) GTEST_SKIP() << display_.reason();
  }
  const test_support::XvfbDisplay& display_ = test_support::program_display();
};

void expect_near(const Rgb& seen, const Rgb& wanted, int tolerance, int x, int y) {
  for (std::size_t c = 0; c < 3; ++c) {
    ASSERT_NEAR(seen[c], wanted[c], tolerance) << "channel " << c << " at " << x << ", " << y;
  }
}

TEST_F(DialogWindow, BackdropFillAndOutlineThenEscCloses) {
  const Look looks[] = {{"dark", settings::ThemeChoice::Dark, kDarkPalette},
                        {"light", settings::ThemeChoice::Light, kLightPalette}};
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    settings::Settings chosen = settings::default_settings();
    chosen.theme = look.theme;
    chosen.language = "en";
    StateFixture state(chosen);
    state.shell.reduce_motion = true;
    state.app.open_dialog = state::dialogs::Uninstall{state.app.apps.front().id()};
    std::optional<Screenshot> open;
    std::optional<Screenshot> closed;
    std::optional<Rect> dialog;
    int asked_at = -1;
    int escaped_at = -1;
    const test_support::Patience patience;
    const auto ran = run_passes([&](int pass, Ui& root) {
      GuiContext& context = root.context();
      // The pointer rests in a corner, on the backdrop, away from every control.
      if (pass == 0) {
        rest_pointer_in_corner(context);
      }
      frame::draw_frame(state.app, root, state.shell);
      if (auto shot = context.take_screenshot()) {
        if (!open) {
          open = std::move(shot);
          // The dialog's box from its buttons: they end at its right
          // margin and the box is centred on the screen.
          for (const WidgetRecord& r : context.accessibility()) {
            if (r.label != "Uninstall") continue;
            const Rect screen = context.screen_rect();
            const float right = r.rect.max.x + kDialogMargin;
            const float bottom = r.rect.max.y + kDialogMargin;
            dialog = Rect{{screen.center().x * 2 - right, screen.center().y * 2 - bottom}, {right, bottom}};
          }
          context.push_input(KeyEvent{keys::kEscape, true, false, {}});
          escaped_at = pass;
        } else {
          closed = std::move(shot);
          return false;
        }
      }
      if (pass == escaped_at + 1) context.push_input(KeyEvent{keys::kEscape, false, false, {}});
      const bool wanted = !open ? asked_at < 0 : escaped_at >= 0 && pass == escaped_at + 4;
      if (pass >= 5 && wanted && !context.fonts_pending()) {
        context.request_screenshot();
        asked_at = pass;
      }
      context.request_repaint();
      return patience.lasts();
    });
    ASSERT_TRUE(ran.has_value()) << ran.error();
    ASSERT_TRUE(open && closed && dialog);
    keep_for_eyes(*open, std::string("dialog-") + look.name);
    EXPECT_FALSE(state.app.open_dialog.has_value());
    EXPECT_TRUE(state.host->transcript.empty());

    const Rgb background = rgb(look.palette.background);
    const Rgb dimmed = over(Colour::black_alpha(100), background);
    // Away from the dialog and its shadow, every pixel that shows the
    // window's background once the dialog is gone was dimmed while it showed.
    const Rect keep_out = dialog->expand(48);
    int probed = 0;
    for (int y = 2; y < closed->height - 2; y += 11) {
      for (int x = 2; x < closed->width - 2; x += 17) {
        if (keep_out.contains(Vec2{static_cast<float>(x), static_cast<float>(y)})) continue;
        if (pixel(*closed, x, y) != background) continue;
        ++probed;
        expect_near(pixel(*open, x, y), dimmed, 1, x, y);
      }
    }
    EXPECT_GT(probed, 100);

    // Inside, in the margin: the background itself; at the edge, the
    // strong border over it.
    const int middle = static_cast<int>(dialog->center().y);
    const int left = static_cast<int>(std::lround(dialog->min.x));
    const int right = static_cast<int>(std::lround(dialog->max.x)) - 1;
    expect_near(pixel(*open, left + 12, middle), background, 0, left + 12, middle);
    expect_near(pixel(*open, right - 12, middle), background, 0, right - 12, middle);
    const Rgb outline = over(look.palette.border_strong, background);
    expect_near(pixel(*open, left, middle), outline, 2, left, middle);
    expect_near(pixel(*open, right, middle), outline, 2, right, middle);
    expect_near(pixel(*open, left + 2, middle), background, 0, left + 2, middle);
  }
}

}  // namespace
}  // namespace vakro::ui::dialogs
