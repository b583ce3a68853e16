// The frame in a real window under Xvfb: its fills probed by pixel, the
// hovered close button, and the window moved by its header and resized by
// its edge through the host's own commands.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "support/patience.h"
#include "support/state_fakes.h"
#include "support/xvfb_display.h"
#include "ui/frame/frame.h"
#include "ui/frame/window_buttons.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/window_host.h"

namespace vakro::ui::frame {
namespace {

using state::testing::StateFixture;

// Scripted by pass number; the clear colour is one no view paints, so a
// pixel of the theme's colours was painted by the frame.
class PassApp final : public WindowAppInterface {
 public:
  using Pass = std::function<bool(int pass, Ui& root)>;
  explicit PassApp(Pass pass) : pass_(std::move(pass)) {}
  void pass_logic(GuiContext&) override {}
  // A pass function that returns false ends the run, since the window is then asked to close from
  // inside that very pass. The number handed over counts the calls to this method from 0, and a
  // script keys its steps to it. Each run() makes a new PassApp, so the count starts again at 0.
  void draw_pass(Ui& root) override {
    if (!pass_(number_++, root)) root.context().send_window_command(WindowCommand::Close);
  }
  void store_settings(settings::TextStore&) override {}
  std::array<float, 4> background_colour(const Visuals&) const override { return {1, 0, 1, 1}; }

 private:
  Pass pass_;
  int number_ = 0;
};

// Only the position and the pressed state are set; the other fields keep their defaults. A click
// therefore takes two of these events, one pressed and one released.
PointerButtonEvent primary(Vec2 at, bool pressed) {
  PointerButtonEvent event;
  event.position = at;
  event.pressed = pressed;
  return event;
}

// Pixels are four bytes each with no padding between rows, and the alpha byte is dropped. In a
// shot 100 wide, (2, 1) starts at byte (1 * 100 + 2) * 4 = 408. Nothing checks the range, so
// callers must keep x and y inside the shot.
std::array<int, 3> pixel(const Screenshot& shot, int x, int y) {
  const auto* p = &shot.rgba[static_cast<std::size_t>((y * shot.width + x) * 4)];
  return {p[0], p[1], p[2]};
}

// Does nothing unless the environment variable names a folder. The result of the write is not
// looked at, so a folder that cannot be written to leaves the test's outcome as it was.
void keep_for_eyes(const Screenshot& shot, const std::string& name) {
  if (const char* folder = std::getenv("VAKRO_TEST_SCREENSHOTS")) {
    const std::string file = std::string(folder) + "/" + name + ".png";
    stbi_write_png(file.c_str(), shot.width, shot.height, 4, shot.rgba.data(), shot.width * 4);
  }
}

// GLFW gives the window whose context is current on the calling thread, so this is meant for use
// inside a pass, while the host is drawing that window.
GLFWwindow* this_window() {
  return glfwGetCurrentContext();
}

// A 48 px header with the drag zone and the window buttons, and the border.
void draw_header(Ui& root) {
  // The strip is as wide as the screen is in this pass, so it follows the window while an edge
  // drag resizes it. The border goes through the context instead of the strip, because it belongs
  // to the whole window.
  const float width = root.context().screen_rect().max.x;
  Ui header = root.child(Rect{{0, 0}, {width, 48}}, Direction::LeftToRight, "header");
  title_bar_drag_zone(header);
  draw_window_buttons(header, 48);
  draw_window_border(root.context(), state::WindowFrame::Own);
}

class FrameWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so on a machine without the display these
    // tests are reported as skipped, with the reason, instead of failing.
    if (!display_.running()) GTEST_SKIP() << display_.reason();
  }
  // Blocks until the pass function ends the window, or returns the host's error. The patience is
  // renewed here so that each run in a test's loop has its full allowance. Pass functions capture
  // the test's locals by reference, which is how a screenshot or a window position gets out of the
  // window once it has closed.
  std::expected<void, std::string> run(PassApp::Pass pass) {
    WindowOptions options;
    options.title = "Vakro Launcher";
    options.app_id = "example.vakro.test";
    HostOptions host;
    host.follow_desktop_theme = false;
    patience_ = {};
    return run_window(options, host, [&](CreationContext&) { return std::make_unique<PassApp>(pass); });
  }
  // Asks for a screenshot once the fonts settled after `from`; false once taken.
  bool screenshot_when_settled(GuiContext& context, int pass, int from, bool& asked,
                               std::optional<Screenshot>& shot) const {
    // The fonts must have settled first, or the shot could show text whose glyphs are still
    // pending. `asked` lives with the caller and keeps this to one request per run.
    if (pass >= from && !asked && !context.fonts_pending()) {
      context.request_screenshot();
      asked = true;
    }
    // The picture may arrive some passes after the request, so it is polled for in every pass. The
    // run ends as soon as it is there, or a later pass would overwrite it with an empty result.
    shot = context.take_screenshot();
    // Running out of patience also ends the run, but with `shot` still empty; the caller's
    // assertion on it then reports the failure instead of the test hanging.
    if (shot || !patience_.lasts()) return false;
    // With no input coming in, the repaint request is what brings the next pass and so keeps the
    // polling going.
    context.request_repaint();
    return true;
  }
  const test_support::XvfbDisplay& display_ = test_support::program_display();
  test_support::Patience patience_;
};

TEST_F(FrameWindow, HeaderAndFooterTakeTheThemesBackground) {
  struct Case {
    settings::ThemeChoice theme;
    std::array<int, 3> background;
  };
  for (const Case c : {Case{settings::ThemeChoice::Dark, {0x12, 0x13, 0x16}},
                       Case{settings::ThemeChoice::Light, {0xf2, 0xf1, 0xee}}}) {
    SCOPED_TRACE(static_cast<int>(c.theme));
    settings::Settings chosen = settings::default_settings();
    chosen.theme = c.theme;
    StateFixture state(chosen);
    state::testing::FakeShell shell;
    std::optional<Screenshot> shot;
    bool asked = false;
    // The pointer is reported gone only until the shot is requested. The state's own theme setting
    // is what colours the frame here, as no pass applies a theme by hand.
    ASSERT_TRUE(run([&](int pass, Ui& root) {
                  // The pointer rests at the display's centre, where the card below it would tint.
                  if (!asked) root.context().push_input(PointerGone{});
                  draw_frame(state.app, root, shell);
                  return screenshot_when_settled(root.context(), pass, 3, asked, shot);
                }).has_value());
    ASSERT_TRUE(shot.has_value());
    keep_for_eyes(*shot, "frame-" + std::to_string(static_cast<int>(c.theme)));
    const int w = shot->width, h = shot->height;
    // The three probes keep clear of the window buttons at the right end. An unpainted spot would
    // show the clear colour, (255, 0, 255), which matches neither theme's background.
    EXPECT_EQ(pixel(*shot, w / 2, 20), c.background);      // header
    EXPECT_EQ(pixel(*shot, w / 2, h - 17), c.background);  // footer
    EXPECT_EQ(pixel(*shot, 600, 400), c.background);       // central panel
  }
}

// The header alone, and the whole frame with its title bar.
struct Drawer {
  const char* name;
  bool whole_frame;
};
constexpr std::array<Drawer, 2> kDrawers{Drawer{"header", false}, Drawer{"whole frame", true}};

TEST_F(FrameWindow, AHoveredCloseButtonIsRedWithAWhiteCrossInBothThemes) {
  for (const auto theme : {settings::ThemeChoice::Dark, settings::ThemeChoice::Light}) {
    for (const Drawer drawer : kDrawers) {
      SCOPED_TRACE(std::string(drawer.name) + " " + std::to_string(static_cast<int>(theme)));
      settings::Settings chosen = settings::default_settings();
      chosen.theme = theme;
      StateFixture state(chosen);
      state::testing::FakeShell shell;
      std::optional<Screenshot> shot;
      bool asked = false;
      ASSERT_TRUE(run([&](int pass, Ui& root) {
                    GuiContext& context = root.context();
                    // The header alone never sees `state`, so the chosen theme reaches it only
                    // through this call. Both are done in pass 0, before anything is drawn.
                    if (pass == 0) {
                      install_fonts(context, nullptr);
                      apply_theme(context, theme);
                    }
                    // The close button is 46 px wide, so its centre is 23 px from the right edge.
                    // The pointer is moved there once and stays, and the shot is asked for in pass
                    // 5 at the earliest, when the hover has had time to show.
                    if (pass == 2) context.push_input(PointerMoved{{context.screen_rect().max.x - 23, 30}});
                    if (drawer.whole_frame) {
                      draw_frame(state.app, root, shell);
                    } else {
                      draw_header(root);
                    }
                    return screenshot_when_settled(context, pass, 5, asked, shot);
                  }).has_value());
      ASSERT_TRUE(shot.has_value());
      keep_for_eyes(*shot, std::string("close-") + (drawer.whole_frame ? "frame-" : "") +
                               std::to_string(static_cast<int>(theme)));
      const int right = shot->width;
      const std::array<int, 3> red{0xc4, 0x2b, 0x1c};
      // Two opposite corners are probed, near the top left and the bottom right of the 46 by 48 px
      // button, so the red must fill it whole. At right - 48 the neighbouring button has already
      // begun.
      EXPECT_EQ(pixel(*shot, right - 44, 2), red);
      EXPECT_EQ(pixel(*shot, right - 6, 44), red);
      EXPECT_NE(pixel(*shot, right - 48, 24), red);  // Maximize beside it is not hovered
      // The cross: near-white ink on both diagonals around the centre (x - 23, 24).
      int white = 0;
      // This looks at 11 by 11 pixels and wants at least 8 light ones. The red fill cannot count
      // as light: its first channel, 0xc4, passes the 0xc0 threshold, but 0x2b and 0x1c do not.
      for (int y = 19; y <= 29; ++y) {
        for (int x = right - 28; x <= right - 18; ++x) {
          const auto p = pixel(*shot, x, y);
          if (p[0] >= 0xc0 && p[1] >= 0xc0 && p[2] >= 0xc0) ++white;
        }
      }
      EXPECT_GE(white, 8);
    }
  }
}

TEST_F(FrameWindow, AHeaderDragMovesTheWindowAndAnEdgeDragResizesIt) {
  struct Case {
    const char* name;
    Vec2 press;
    Vec2 moved;
    bool moves;
  };
  // run() sets no window size, so the press at x = 1118 lands on the right edge only while the
  // default width is about 1120. Both drags go 60 px to the right first; the header's also goes 50
  // px down.
  for (const Case c :
       {Case{"header", {300, 24}, {360, 74}, true}, Case{"right edge", {1118, 300}, {1178, 300}, false}}) {
    for (const Drawer drawer : kDrawers) {
      SCOPED_TRACE(std::string(c.name) + " " + drawer.name);
      StateFixture state;
      state::testing::FakeShell shell;
      std::array<int, 4> before{}, after{};
      ASSERT_TRUE(run([&](int pass, Ui& root) {
                    GuiContext& context = root.context();
                    // The steps stand passes apart, so that the toolkit and the window system can
                    // act on one before the next comes. Each pointer step both places the real
                    // cursor, which the window system follows, and pushes the event that the
                    // toolkit reads.
                    switch (pass) {
                      case 0:
                        install_fonts(context, nullptr);
                        glfwSetWindowPos(this_window(), 100, 100);
                        break;
                      case 2:
                        // Read two passes after the window was placed, since a window manager or
                        // server may carry out a move late. Indexes 0 and 1 hold the position, 2
                        // and 3 the size.
                        glfwGetWindowPos(this_window(), &before[0], &before[1]);
                        glfwGetWindowSize(this_window(), &before[2], &before[3]);
                        glfwSetCursorPos(this_window(), c.press.x, c.press.y);
                        context.push_input(PointerMoved{c.press});
                        break;
                      case 3:
                        context.push_input(primary(c.press, true));
                        break;
                      case 5:
                        glfwSetCursorPos(this_window(), c.moved.x, c.moved.y);
                        context.push_input(PointerMoved{c.moved});
                        break;
                      case 7:
                        // The move starts once the pointer left the click slop; this step moves the window.
                        glfwSetCursorPos(this_window(), c.moved.x + 30, c.moved.y + 10);
                        context.push_input(PointerMoved{c.moved + Vec2{30, 10}});
                        break;
                      case 9:
                        context.push_input(primary(c.moved, false));
                        break;
                      case 12:
                        // The geometry is read while the window still exists; returning false then
                        // closes it.
                        glfwGetWindowPos(this_window(), &after[0], &after[1]);
                        glfwGetWindowSize(this_window(), &after[2], &after[3]);
                        return false;
                    }
                    if (drawer.whole_frame) {
                      draw_frame(state.app, root, shell);
                    } else {
                      draw_header(root);
                    }
                    context.request_repaint();
                    return true;
                  }).has_value());
      if (c.moves) {
        // Only the fact of the move is checked, not its distance, while the size must stay exactly
        // as it was.
        EXPECT_NE((std::array<int, 2>{after[0], after[1]}), (std::array<int, 2>{before[0], before[1]}));
        EXPECT_EQ(after[2], before[2]);
        EXPECT_EQ(after[3], before[3]);
      } else {
        // A drag of the right edge may widen the window but must leave its left side and its
        // height alone.
        EXPECT_GT(after[2], before[2]);
        EXPECT_EQ(after[0], before[0]);
        EXPECT_EQ(after[3], before[3]);
      }
    }
  }
}

}  // namespace
}  // namespace vakro::ui::frame
