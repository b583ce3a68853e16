// Whole-window tests: a real window under Xvfb with Mesa's software OpenGL,
// probed by pixel and by what GLFW reports of the window.
#include "ui/toolkit/window_host.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "clipboard_owner.h"
#include "screen_dpi.h"
#include "support/patience.h"
#include "support/scoped_environment.h"
#include "support/scripted_app.h"
#include "support/temporary_folder.h"
#include "support/xvfb_display.h"
#include "ui/toolkit/fallback_fonts.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/text_layout.h"

namespace vakro::ui {
namespace {

using namespace std::chrono_literals;
using test_support::ScriptedApp;

// The window the pass runs in: its GL context is current on the window thread.
GLFWwindow* this_window() {
  return glfwGetCurrentContext();
}

std::array<int, 2> window_position() {
  std::array<int, 2> at{};
  glfwGetWindowPos(this_window(), &at[0], &at[1]);
  return at;
}

std::array<int, 2> window_size() {
  std::array<int, 2> size{};
  glfwGetWindowSize(this_window(), &size[0], &size[1]);
  return size;
}

PointerButtonEvent primary(Vec2 at, bool pressed) {
  PointerButtonEvent event;
  event.position = at;
  event.pressed = pressed;
  return event;
}

class WindowHost : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.running()) GTEST_SKIP() << display_.reason();
  }
  std::expected<void, std::string> run(WindowOptions options, ScriptedApp::Logic logic,
                                       ScriptedApp::Draw draw = {},
                                       std::optional<std::filesystem::path> storage = std::nullopt,
                                       settings::PersistedState* seen = nullptr) {
    HostOptions host;
    host.storage_folder = std::move(storage);
    host.follow_desktop_theme = false;
    patience_ = {};
    return run_window(options, host, [&](CreationContext& creation) {
      if (seen != nullptr && creation.storage != nullptr) *seen = *creation.storage;
      return std::make_unique<ScriptedApp>(logic, draw, "{\"theme\":2}");
    });
  }
  // Fonts are built between passes as texts ask for them: the screenshot
  // waits until they have settled. False once it was taken.
  bool screenshot_once_fonts_settle(GuiContext& context, int pass, std::optional<Screenshot>& shot) {
    if (pass >= 2 && !screenshot_asked_ && !context.fonts_pending()) {
      context.request_screenshot();
      screenshot_asked_ = true;
    }
    shot = context.take_screenshot();
    if (shot || !patience_.lasts()) return false;
    context.request_repaint();
    return true;
  }
  static WindowOptions options(bool visible = true) {
    WindowOptions o;
    o.title = "Vakro Launcher";
    o.app_id = "example.vakro.test";
    o.visible = visible;
    return o;
  }
  const test_support::XvfbDisplay& display_ = test_support::program_display();
  test_support::Patience patience_;
  bool screenshot_asked_ = false;
};

TEST_F(WindowHost, WindowOpenedHiddenIsNotMapped) {
  for (const bool visible : {false, true}) {
    std::optional<bool> mapped;
    ASSERT_TRUE(run(options(visible), [&](int pass, GuiContext& context) {
                  if (pass < 2) {  // the window manager-less server maps at once
                    context.request_repaint_after(50ms);
                    return true;
                  }
                  mapped = context.viewport().visible;
                  return false;
                }).has_value());
    EXPECT_EQ(mapped, visible);
  }
}

TEST_F(WindowHost, HiddenWindowDrawsNothingUntilShown) {
  int drawn_while_hidden = -1;
  int drawn_when_shown = -1;
  int drawn = 0;
  ASSERT_TRUE(run(
                  options(false),
                  [&](int pass, GuiContext& context) {
                    if (pass == 3) {
                      drawn_while_hidden = drawn;
                      context.send_window_command(WindowCommand::VisibleOn);
                    }
                    if (pass == 6) {
                      drawn_when_shown = drawn;
                      return false;
                    }
                    context.request_repaint();
                    return true;
                  },
                  [&](int, Ui&) { ++drawn; })
                  .has_value());
  EXPECT_EQ(drawn_while_hidden, 0);
  EXPECT_GE(drawn_when_shown, 2);
}

TEST_F(WindowHost, IdleWindowRunsNoPassWithoutInputOrATimer) {
  std::atomic<int> passes{0};
  std::atomic<bool> sampled{false};
  // A loaded machine may finish the first atlas late, and its wake is a pass.
  std::atomic<bool> fonts_ready{false};
  int quiet_before = -1, quiet_after = -1;
  std::jthread watch;
  ASSERT_TRUE(run(options(), [&](int pass, GuiContext& context) {
                ++passes;
                fonts_ready = pass > 0 && !context.fonts_pending();
                if (pass == 0) {
                  install_fonts(context, nullptr);
                  watch = std::jthread([&, shared = context.shared_from_this()] {
                    // The first passes settle: fonts ready and no pass for half a second
                    // (or a minute gone).
                    int seen = -1;
                    for (int still = 0, round = 0; still < 5 && round < 600; ++round) {
                      std::this_thread::sleep_for(100ms);
                      still = passes.load() == seen && fonts_ready.load() ? still + 1 : 0;
                      seen = passes.load();
                    }
                    quiet_before = passes.load();
                    std::this_thread::sleep_for(1000ms);
                    quiet_after = passes.load();
                    sampled = true;
                    shared->request_repaint();  // the last pass, which closes the window
                  });
                }
                return !sampled.load();
              }).has_value());
  EXPECT_GT(quiet_before, 0);
  EXPECT_EQ(quiet_after, quiet_before) << "passes ran in an idle second";
}

TEST_F(WindowHost, DisplayTextLeavesInkOnlyInsideItsRectangle) {
  std::optional<Screenshot> shot;
  TextBlock block;
  const Vec2 at{40.5f, 60};
  ASSERT_TRUE(run(
                  options(),
                  [&](int pass, GuiContext& context) {
                    if (pass == 0) {
                      install_fonts(context, nullptr);
                      apply_theme(context, settings::ThemeChoice::Dark);
                    }
                    return screenshot_once_fonts_settle(context, pass, shot);
                  },
                  [&](int, Ui& root) {
                    block = layout_text(root.context(), "Hamburgefonts",
                                        TextFormat::of({22.0f, FontFamily::named("display")}));
                    root.painter().text(at, block, kDarkPalette.text);
                  })
                  .has_value());
  ASSERT_TRUE(shot.has_value());
  ASSERT_EQ(shot->width, 1120);
  if (const char* folder = std::getenv("VAKRO_TEST_SCREENSHOTS")) {  // to look at by eye
    const std::string file = std::string(folder) + "/display-text.png";
    stbi_write_png(file.c_str(), shot->width, shot->height, 4, shot->rgba.data(), shot->width * 4);
  }
  const auto pixel = [&](int x, int y) {
    const auto* p = &shot->rgba[static_cast<std::size_t>((y * shot->width + x) * 4)];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const std::array<int, 3> background{0x12, 0x13, 0x16};
  const Rect laid_out = Rect::from_min_size({std::round(at.x), at.y}, block.size);
  int ink = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 400; ++x) {
      if (pixel(x, y) == background) continue;
      const Vec2 centre{x + 0.5f, y + 0.5f};
      EXPECT_TRUE(laid_out.contains(centre)) << "ink at " << x << "," << y;
      ++ink;
    }
  }
  EXPECT_GT(ink, 200);
}

TEST_F(WindowHost, EveryGlyphOfMixedScriptsLeavesInk) {
  const text::Language& chinese = *text::language_by_code("zh-CN");
  if (!add_cjk_fallback_font(chinese) || !arabic_fallback_font()) GTEST_SKIP() << "no fallback fonts here";
  std::optional<Screenshot> shot;
  TextBlock block;
  const Vec2 at{40, 40};
  ASSERT_TRUE(run(
                  options(),
                  [&](int pass, GuiContext& context) {
                    if (pass == 0) {
                      install_fonts(context, &chinese);
                      apply_theme(context, settings::ThemeChoice::Light);
                    }
                    return screenshot_once_fonts_settle(context, pass, shot);
                  },
                  [&](int, Ui& root) {
                    block = layout_text(root.context(), "Vakro ⚙ ⟳ Вакро عربي 中文",
                                        TextFormat::of({20.0f, FontFamily::proportional()}));
                    root.painter().text(at, block, kLightPalette.text);
                  })
                  .has_value());
  ASSERT_TRUE(shot.has_value());
  if (const char* folder = std::getenv("VAKRO_TEST_SCREENSHOTS")) {
    const std::string file = std::string(folder) + "/mixed-scripts.png";
    stbi_write_png(file.c_str(), shot->width, shot->height, 4, shot->rgba.data(), shot->width * 4);
  }
  const std::array<int, 3> background{0xF2, 0xF1, 0xEE};
  for (const PlacedGlyph& glyph : block.glyphs) {
    if (!glyph.visible) continue;
    int ink = 0;
    for (int y = static_cast<int>(at.y + glyph.rect.min.y); y < static_cast<int>(at.y + glyph.rect.max.y);
         ++y) {
      for (int x = static_cast<int>(at.x + glyph.rect.min.x); x < static_cast<int>(at.x + glyph.rect.max.x);
           ++x) {
        const auto* p = &shot->rgba[static_cast<std::size_t>((y * shot->width + x) * 4)];
        if (std::array<int, 3>{p[0], p[1], p[2]} != background) ++ink;
      }
    }
    EXPECT_GT(ink, 3) << "U+" << std::hex << static_cast<std::uint32_t>(glyph.character);
  }
}

TEST_F(WindowHost, RepaintFromAnotherThreadWakesAWaitOfAMinute) {
  std::thread poker;
  std::atomic<Clock::rep> asked{0};
  Clock::time_point minute_ends;
  Clock::time_point woke;
  ASSERT_TRUE(run(options(false), [&](int, GuiContext& context) {
                if (minute_ends == Clock::time_point{}) {
                  // The first pass goes on screen before the atlas is in,
                  // whose build wakes the window once more: the wait begins after.
                  if (context.fonts_pending()) return true;
                  minute_ends = Clock::now() + std::chrono::seconds(60);
                  context.request_repaint_after(std::chrono::seconds(60));
                  poker = std::thread([&context, &asked] {
                    std::this_thread::sleep_for(300ms);  // the window is asleep by then
                    asked = Clock::now().time_since_epoch().count();
                    context.request_repaint();
                  });
                  return true;
                }
                woke = Clock::now();
                return false;
              }).has_value());
  poker.join();
  // The next pass came after the ask and before the minute was out: the
  // ask woke it, however late on a busy machine.
  EXPECT_GE(woke, Clock::time_point(Clock::duration(asked.load())));
  EXPECT_LT(woke, minute_ends);
}

TEST_F(WindowHost, ClipboardRoundTripsThroughTheSystemClipboard) {
  const std::string copied = "Vakro — عربي 中文 ✓";
  std::string read_by_glfw;
  std::string read_by_context;
  ASSERT_TRUE(run(options(), [&](int pass, GuiContext& context) {
                if (pass == 0) {
                  context.copy_text(copied);
                  const char* text = glfwGetClipboardString(this_window());
                  read_by_glfw = text != nullptr ? text : "";
                  glfwSetClipboardString(this_window(), "set from outside\nwith two lines");
                  read_by_context = context.clipboard_text();
                }
                return false;
              }).has_value());
  EXPECT_EQ(read_by_glfw, copied);
  EXPECT_EQ(read_by_context, "set from outside\nwith two lines");
}

// GLFW hands the clipboard back as a C string: a paste of another
// program's text ended at its first NUL.
TEST_F(WindowHost, ClipboardTextFromAnotherProgramKeepsWhatFollowsANul) {
  const std::string copied("before\0after \xD8\xB9", 15);
  const test_support::ClipboardOwner owner(display_.display(), copied);
  ASSERT_TRUE(owner.ok());
  std::string read_by_context;
  ASSERT_TRUE(run(options(), [&](int, GuiContext& context) {
                read_by_context = context.clipboard_text();
                return false;
              }).has_value());
  EXPECT_EQ(read_by_context, copied);
}

// Owners hand a large text over in parts (INCR); xclip's parts are a
// megabyte each.
TEST_F(WindowHost, ALargeClipboardTextArrivesWholeInItsParts) {
  std::string copied;
  for (int i = 0; copied.size() < 3'000'000; ++i) copied += "line " + std::to_string(i) + "\n";
  const test_support::TemporaryFolder folder;
  const std::filesystem::path source = folder.write("copied.txt", copied);
  const std::string command =
      "DISPLAY=" + display_.display() + " xclip -selection clipboard -i " + source.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  // xclip owns the selection a moment after it returns.
  const auto patience = std::chrono::steady_clock::now() + 20s;
  std::string read_by_context;
  ASSERT_TRUE(run(options(), [&](int, GuiContext& context) {
                read_by_context = context.clipboard_text();
                if (read_by_context.size() >= copied.size() || std::chrono::steady_clock::now() > patience)
                  return false;
                context.request_repaint();
                return true;
              }).has_value());
  EXPECT_EQ(read_by_context.size(), copied.size());
  EXPECT_TRUE(read_by_context == copied);
}

TEST_F(WindowHost, ClipboardFallsBackToMemoryOnceTheWindowCloses) {
  auto gui = GuiContext::create();
  HostOptions host;
  host.gui = gui;
  host.follow_desktop_theme = false;
  ASSERT_TRUE(run_window(options(), host, [](CreationContext&) {
                return std::make_unique<ScriptedApp>([](int, GuiContext& context) {
                  context.copy_text("in the window");
                  return false;
                });
              }).has_value());
  gui->copy_text("after the window");  // GLFW is gone: this must not reach it
  EXPECT_EQ(gui->clipboard_text(), "after the window");
}

// The pointer is moved as a user would move it (a warp, which the host reads
// back from the server) while the button comes through the host's input
// queue; GLFW then reports where the window went.
TEST_F(WindowHost, DragOnTheTitleBarMovesTheWindowUntilRelease) {
  std::array<int, 2> while_held{}, after_release{}, size_before{}, size_after{};
  ASSERT_TRUE(run(options(), [&](int pass, GuiContext& context) {
                switch (pass) {
                  case 0:
                    glfwSetWindowPos(this_window(), 100, 100);
                    glfwSetCursorPos(this_window(), 200, 20);
                    context.push_input(primary({200, 20}, true));
                    size_before = window_size();
                    break;
                  case 1:
                    context.send_window_command(WindowCommand::StartMove);
                    break;
                  case 2:
                    glfwSetCursorPos(this_window(), 260, 50);  // on the screen: (360, 150)
                    break;
                  case 3:
                    while_held = window_position();
                    context.push_input(primary({200, 20}, false));
                    break;
                  case 4:
                    glfwSetCursorPos(this_window(), 400, 300);
                    break;
                  case 6:
                    after_release = window_position();
                    size_after = window_size();
                    return false;
                }
                context.request_repaint();
                return true;
              }).has_value());
  EXPECT_EQ(while_held, (std::array<int, 2>{160, 130}));
  EXPECT_EQ(after_release, while_held);
  EXPECT_EQ(size_after, size_before);
}

// A click and a move away that the server takes before the window's next
// pass (a busy window): the button goes down where the click was, not where
// the pointer has gone since.
TEST_F(WindowHost, AButtonGoesDownWhereThePointerWasWhenItWasPressed) {
  std::optional<Vec2> pressed_at;
  ASSERT_TRUE(run(options(), [&](int pass, GuiContext& context) {
                if (pass == 0) {
                  glfwSetWindowPos(this_window(), 100, 100);
                } else if (pass == 2) {
                  // One connection, done when it returns: the window reads all four events at once.
                  EXPECT_EQ(std::system("xdotool mousemove 150 160 click 1 mousemove 400 300"), 0);
                } else if (pass > 2 && context.input().pointer().pressed[0]) {
                  pressed_at = context.pointer().position;
                  return false;
                }
                context.request_repaint();
                return pass < 1000;
              }).has_value());
  ASSERT_TRUE(pressed_at.has_value());
  EXPECT_EQ(pressed_at->x, 50);
  EXPECT_EQ(pressed_at->y, 60);
}

TEST_F(WindowHost, MoveAskedWithoutAPressDoesNothing) {
  std::array<int, 2> after{};
  ASSERT_TRUE(run(options(), [&](int pass, GuiContext& context) {
                if (pass == 0) {
                  glfwSetWindowPos(this_window(), 100, 100);
                  glfwSetCursorPos(this_window(), 200, 20);
                  context.send_window_command(WindowCommand::StartMove);
                } else if (pass == 1) {
                  glfwSetCursorPos(this_window(), 300, 80);
                } else if (pass == 3) {
                  after = window_position();
                  return false;
                }
                context.request_repaint();
                return true;
              }).has_value());
  EXPECT_EQ(after, (std::array<int, 2>{100, 100}));
}

TEST_F(WindowHost, EdgeDragResizesTheWindowAndStopsAtItsMinimum) {
  struct Case {
    ResizeEdge edge;
    Vec2 press;                // in the window, at the start
    Vec2 moved;                // the pointer after the drag, relative to the window's start
    std::array<int, 4> after;  // x, y, width, height
  };
  // The window starts at (100, 100), 1120 × 760; its minimum is 720 × 500.
  const Case cases[] = {
      {ResizeEdge::East, {1118, 300}, {1158, 310}, {100, 100, 1160, 760}},
      {ResizeEdge::West, {2, 300}, {-38, 280}, {60, 100, 1160, 760}},
      {ResizeEdge::SouthEast, {1118, 758}, {1088, 738}, {100, 100, 1090, 740}},
      {ResizeEdge::North, {500, 2}, {500, 402}, {100, 360, 1120, 500}},
  };
  for (const Case& c : cases) {
    std::array<int, 4> after{};
    ASSERT_TRUE(run(options(), [&](int pass, GuiContext& context) {
                  switch (pass) {
                    case 0:
                      glfwSetWindowPos(this_window(), 100, 100);
                      glfwSetCursorPos(this_window(), c.press.x, c.press.y);
                      context.push_input(primary(c.press, true));
                      break;
                    case 1:
                      context.begin_resize(c.edge);
                      break;
                    case 2:
                      glfwSetCursorPos(this_window(), c.moved.x, c.moved.y);
                      break;
                    case 3:
                      context.push_input(primary(c.moved, false));
                      break;
                    case 5: {
                      const auto at = window_position();
                      const auto size = window_size();
                      after = {at[0], at[1], size[0], size[1]};
                      return false;
                    }
                  }
                  context.request_repaint();
                  return true;
                }).has_value());
    EXPECT_EQ(after, c.after) << static_cast<int>(c.edge);
  }
}

TEST_F(WindowHost, OnePixelWindowDrawsWithoutANegativeRectangle) {
  std::optional<Screenshot> shot;
  Rect screen = Rect::nothing();
  ViewportInfo viewport;
  ASSERT_TRUE(run(
                  options(),
                  [&](int pass, GuiContext& context) {
                    if (pass == 0) {
                      install_fonts(context, nullptr);
                      glfwSetWindowSize(this_window(), 1, 1);  // no window manager holds the minimum
                    }
                    if (pass == 2) context.request_screenshot();
                    if (pass < 4) {
                      context.request_repaint();
                      return true;
                    }
                    shot = context.take_screenshot();
                    screen = context.screen_rect();
                    viewport = context.viewport();
                    return false;
                  },
                  [&](int, Ui& root) {
                    const TextBlock block = layout_text(root.context(), "Vakro Launcher",
                                                        TextFormat::of({14.0f, FontFamily::proportional()}));
                    root.painter().text(root.max_rect().min, block, kDarkPalette.text);
                    Ui area = root.child(root.max_rect(), Direction::TopDown, "area");
                    area.painter().rect_filled(area.max_rect(), 4, kDarkPalette.text);
                  })
                  .has_value());
  EXPECT_EQ(screen, Rect::from_min_size({0, 0}, {1, 1}));
  EXPECT_EQ(viewport.inner_rect, screen);
  ASSERT_TRUE(shot.has_value());
  EXPECT_EQ(shot->width, 1);
  EXPECT_EQ(shot->height, 1);
}

// A link the pass asked for that the desktop cannot open comes back to the
// context, with a pass to show it in: at once when there is no opener, and
// from the opener's own thread when it ends without a browser.
TEST_F(WindowHost, ALinkTheDesktopCannotOpenComesBackWithAPass) {
  struct Row {
    std::optional<std::string> opener;  // none: not installed
    LinkFailure failure;
  };
  for (const Row& row : {Row{std::nullopt, LinkFailure::NoOpener}, Row{"exit 3", LinkFailure::NoBrowser}}) {
    const test_support::TemporaryFolder bin;
    if (row.opener) {
      std::ofstream(bin.path() / "xdg-open") << "#!/bin/sh\n" << *row.opener << "\n";
      std::filesystem::permissions(bin.path() / "xdg-open", std::filesystem::perms::owner_all);
    }
    test_support::Environment environment;
    environment.set("PATH", bin.path().c_str());
    std::vector<UnopenedLink> told;
    const auto ran = run(options(false), [&](int pass, GuiContext& context) {
      if (pass == 0) {
        EXPECT_TRUE(context.open_url("https://vakro.example/photo"));
      }
      // No timer: only the report asks for the next pass.
      told = context.take_unopened_links();
      return told.empty();
    });
    ASSERT_TRUE(ran.has_value()) << ran.error();
    EXPECT_EQ(told, (std::vector<UnopenedLink>{{"https://vakro.example/photo", row.failure}}));
  }
}

TEST_F(WindowHost, SavesTheAppsEntriesAndItsGeometryAtClose) {
  test_support::TemporaryFolder folder;
  ASSERT_TRUE(run(
                  options(false), [](int, GuiContext&) { return false; }, {}, folder.path())
                  .has_value());
  settings::PersistedState seen;
  ASSERT_TRUE(run(
                  options(false), [](int, GuiContext&) { return false; }, {}, folder.path(), &seen)
                  .has_value());
  EXPECT_EQ(seen.text("settings"), "{\"theme\":2}");
  ASSERT_TRUE(seen.text(kGeometryKey).has_value());
  EXPECT_TRUE(seen.text(kGeometryKey)->ends_with(",1120,760")) << *seen.text(kGeometryKey);
}

// A window saved on a larger screen opens inside this one (1280 × 1024),
// and what it saves then is where it stands, with its maximised state.
TEST_F(WindowHost, ASavedWindowLargerThanTheScreenOpensInsideIt) {
  test_support::TemporaryFolder folder;
  folder.write("window-state.txt", "{\r\n    \"window\": \"600,400,1912,1190\",\r\n}");
  std::array<int, 2> at{}, size{};
  settings::PersistedState seen;
  ASSERT_TRUE(run(
                  options(),
                  [&](int, GuiContext&) {
                    at = window_position();
                    size = window_size();
                    return false;
                  },
                  {}, folder.path())
                  .has_value());
  EXPECT_EQ(at, (std::array<int, 2>{0, 0}));
  EXPECT_EQ(size, (std::array<int, 2>{1280, 1024}));
  ASSERT_TRUE(run(
                  options(false), [](int, GuiContext&) { return false; }, {}, folder.path(), &seen)
                  .has_value());
  EXPECT_EQ(seen.text(kGeometryKey), "0,0,1280,1024");
  EXPECT_EQ(seen.text(kMaximizedKey), "false");
}

// A pass that only a rectangle's repaint brings draws that rectangle and
// keeps the rest of the window's picture: the screen then is the one a
// pass of the whole window draws, pixel for pixel, even where the shapes'
// clip rectangles end in fractions inside it or cross its edges.
TEST_F(WindowHost, APartialPassRedrawsItsRectangleAndKeepsTheRest) {
  const Rect band{{270.5f, 120}, {850.5f, 270}};
  const Rect outside{{40, 400}, {200, 500}};
  enum class Phase { Settling, Partial, Whole };
  Phase phase = Phase::Settling;
  bool partial_pass = false;  // this pass's
  int partial_passes = 0;
  bool asked = false;
  std::optional<Rect> damage;
  std::optional<Screenshot> partial, whole;
  const auto scene = [&](Ui& root) {
    const Painter painter = root.painter();
    // A pass of the band paints this green, which must not reach the screen
    // (but the first after a swap: the back buffer may then need drawing whole).
    const bool green = partial_pass && partial_passes >= 2;
    painter.rect_filled(outside, 0, green ? Colour::opaque(30, 200, 30) : Colour::opaque(200, 30, 30));
    // Still shapes across the band's edges, below and above what moves.
    painter.with_clip_rect({{300.3f, 100.7f}, {640.9f, 190.2f}})
        .rect_filled({{250, 90}, {700, 200}}, 6, Colour::opaque(40, 90, 220));
    const float shift = phase == Phase::Settling ? 0.0f : 37.25f;
    const Painter clipped = painter.with_clip_rect(band);
    for (int i = 0; i < 12; ++i)
      clipped.circle_filled({band.min.x + 48.3f * i + shift, 200.6f}, 30.5f, Colour{137, 110, 11, 140});
    painter.with_clip_rect({{600.6f, 150.4f}, {990.2f, 300.8f}})
        .rect_filled({{580, 140}, {1000, 320}}, 0, Colour{60, 0, 60, 120});
  };
  ASSERT_TRUE(run(
                  options(),
                  [&](int pass, GuiContext& context) {
                    partial_pass = context.pass_damage().has_value();
                    partial_passes += partial_pass;
                    std::optional<Screenshot> shot = context.take_screenshot();
                    switch (phase) {
                      case Phase::Settling:
                        if (pass >= 2) {
                          phase = Phase::Partial;
                          context.request_repaint_of(band, 20ms);  // the only request: a partial pass
                          return true;
                        }
                        context.request_repaint();
                        return true;
                      case Phase::Partial:
                        if (shot) {
                          partial = std::move(shot);
                          phase = Phase::Whole;
                          asked = false;
                          context.request_repaint();
                          return true;
                        }
                        if (partial_pass && partial_passes >= 3 && !asked) {
                          damage = context.pass_damage();
                          context.request_screenshot();
                          asked = true;
                        }
                        context.request_repaint_of(band, 20ms);
                        return patience_.lasts();
                      case Phase::Whole:
                        if (shot) {
                          whole = std::move(shot);
                          return false;
                        }
                        if (!partial_pass && !asked) {
                          context.request_screenshot();
                          asked = true;
                        }
                        context.request_repaint();
                        return patience_.lasts();
                    }
                    return false;
                  },
                  [&](int, Ui& root) { scene(root); })
                  .has_value());
  ASSERT_EQ(damage, band);
  ASSERT_TRUE(partial && whole);
  ASSERT_EQ(partial->rgba.size(), whole->rgba.size());
  if (const char* folder = std::getenv("VAKRO_TEST_SCREENSHOTS")) {
    for (const auto& [name, shot] : {std::pair{"partial", &*partial}, std::pair{"whole", &*whole}}) {
      const std::string file = std::string(folder) + "/" + name + "-pass.png";
      stbi_write_png(file.c_str(), shot->width, shot->height, 4, shot->rgba.data(), shot->width * 4);
    }
  }
  int differing = 0;
  for (std::size_t i = 0; i < partial->rgba.size(); ++i) differing += partial->rgba[i] != whole->rgba[i];
  EXPECT_EQ(differing, 0) << "bytes differ between the partial pass and the whole window's";
  const auto pixel = [&](int x, int y) {
    const auto* p = &partial->rgba[static_cast<std::size_t>((y * partial->width + x) * 4)];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(pixel(100, 450), (std::array<int, 3>{200, 30, 30})) << "the rest of the window was drawn";
  // A moved circle covers this pixel; none did before.
  EXPECT_NE(pixel(300, 230), pixel(300, 600)) << "the band was not drawn anew";
}

// An app whose settings text the test sets, saved at the interval given.
class SavingApp final : public WindowAppInterface {
 public:
  using Logic = std::function<bool(int pass, GuiContext& context, std::string& settings)>;
  SavingApp(Logic logic, std::chrono::nanoseconds interval) : logic_(std::move(logic)), interval_(interval) {}
  void pass_logic(GuiContext& context) override {
    if (!logic_(passes_++, context, settings_)) context.send_window_command(WindowCommand::Close);
  }
  void draw_pass(Ui&) override {}
  void store_settings(settings::TextStore& storage) override {
    storage.set_text(settings::kSettingsKey, settings_);
    stored_ = settings_;
  }
  bool settings_changed() const override { return settings_ != stored_; }
  std::chrono::nanoseconds save_interval() const override { return interval_; }

 private:
  Logic logic_;
  std::chrono::nanoseconds interval_;
  std::string settings_ = "{}";
  std::string stored_ = "{}";
  int passes_ = 0;
};

std::string state_file_text(const std::filesystem::path& folder) {
  std::ifstream in(folder / "window-state.txt");
  return {std::istreambuf_iterator<char>(in), {}};
}

// Waits for the state file to hold `text`, a minute at most.
bool state_file_holds(const std::filesystem::path& folder, std::string_view text) {
  for (const test_support::Patience patience; patience.lasts(); std::this_thread::sleep_for(20ms)) {
    if (state_file_text(folder).find(text) != std::string::npos) return true;
  }
  return false;
}

// Hidden, the save's timer never wakes the window: the pass that changed
// the state writes it, however long till the save is due.
TEST_F(WindowHost, AHiddenWindowsPassWritesWhatItChanged) {
  test_support::TemporaryFolder folder;
  std::atomic<bool> written{false};
  std::atomic<bool> done{false};  // the window closes then: its last save is no answer
  std::jthread watch;
  HostOptions host;
  host.storage_folder = folder.path();
  host.follow_desktop_theme = false;
  const auto logic = [&](int pass, GuiContext& context, std::string& settings) {
    if (pass == 0) context.request_repaint();
    if (pass == 1) {
      settings = "{\"changed\":1}";
      watch = std::jthread([&, shared = context.shared_from_this()] {
        written = state_file_holds(folder.path(), "changed");
        done = true;
        shared->request_repaint();
      });
    }
    return !done;
  };
  ASSERT_TRUE(run_window(options(false), host, [&](CreationContext&) {
                return std::make_unique<SavingApp>(logic, std::chrono::hours(1));
              }).has_value());
  EXPECT_TRUE(written.load());
}

// Shown, too, a pass that changed the settings writes them at its end,
// however long till the save is due; one while the primary button is held
// (a drag) leaves them to the pass that lets it go. Each pass looks at what
// the one before it left in the file.
TEST_F(WindowHost, APassThatChangedTheSettingsWritesThemAtItsEnd) {
  test_support::TemporaryFolder folder;
  HostOptions host;
  host.storage_folder = folder.path();
  host.follow_desktop_theme = false;
  std::vector<std::string> seen;  // the file's settings after each pass
  const auto logic = [&](int pass, GuiContext& context, std::string& settings) {
    const std::string text = state_file_text(folder.path());
    seen.push_back(text.find("first") != std::string::npos     ? "first"
                   : text.find("dragged") != std::string::npos ? "dragged"
                                                               : "");
    context.request_repaint();
    switch (pass) {
      case 1:
        settings = "{\"first\":1}";
        break;
      case 2:
        context.push_input(primary({200, 200}, true));
        break;
      case 3:
        settings = "{\"dragged\":1}";
        break;
      case 5:
        context.push_input(primary({200, 200}, false));
        break;
    }
    return pass < 7;
  };
  ASSERT_TRUE(run_window(options(), host, [&](CreationContext&) {
                return std::make_unique<SavingApp>(logic, std::chrono::hours(1));
              }).has_value());
  EXPECT_EQ(seen, (std::vector<std::string>{"", "", "first", "first", "first", "first", "first", "dragged"}));
}

// Hiding writes the state at once, however long till the save is due.
TEST_F(WindowHost, HidingWritesTheState) {
  test_support::TemporaryFolder folder;
  std::atomic<bool> written{false};
  std::atomic<bool> done{false};  // the window closes then: its last save is no answer
  std::jthread watch;
  HostOptions host;
  host.storage_folder = folder.path();
  host.follow_desktop_theme = false;
  const auto logic = [&](int pass, GuiContext& context, std::string& settings) {
    if (pass == 0) {
      settings = "{\"hiding\":1}";
      context.send_window_command(WindowCommand::VisibleOff);
      watch = std::jthread([&, shared = context.shared_from_this()] {
        written = state_file_holds(folder.path(), "hiding");
        done = true;
        shared->request_repaint();
      });
    }
    return !done;
  };
  ASSERT_TRUE(run_window(options(), host, [&](CreationContext&) {
                return std::make_unique<SavingApp>(logic, std::chrono::hours(1));
              }).has_value());
  EXPECT_TRUE(written.load());
}

TEST_F(WindowHost, UnreadableStateIsKeptBeforeTheFirstSave) {
  test_support::TemporaryFolder folder;
  folder.write("window-state.txt", "{ not a state");
  ASSERT_TRUE(run(
                  options(false), [](int, GuiContext&) { return false; }, {}, folder.path())
                  .has_value());
  std::ifstream kept(folder.path() / "window-state.txt.rejected");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{ not a state");
}

TEST_F(WindowHost, ContentScaleSetsPixelsPerPoint) {
  const test_support::ScopedScreenDpi dpi(display_.display(), 192);
  ASSERT_TRUE(dpi.ok());
  float pixels_per_point = 0;
  Rect screen;
  std::array<int, 2> pixels{};
  std::optional<Screenshot> shot;
  ASSERT_TRUE(run(options(), [&](int pass, GuiContext& context) {
                if (pass == 0) {
                  context.request_screenshot();
                  context.request_repaint();
                  return true;
                }
                pixels_per_point = context.pixels_per_point();
                screen = context.screen_rect();
                pixels = window_size();
                shot = context.take_screenshot();
                return false;
              }).has_value());
  EXPECT_FLOAT_EQ(pixels_per_point, 2.0f);
  // The window's size in points is the one asked for; its pixels are twice as many.
  EXPECT_EQ(screen, Rect::from_min_size({0, 0}, {1120, 760}));
  EXPECT_EQ(pixels, (std::array<int, 2>{2240, 1520}));
  ASSERT_TRUE(shot.has_value());
  EXPECT_EQ(shot->width, 2240);
}

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Runs a window with DISPLAY as given (unset when none) and gives its error.
std::string error_with_display(const std::optional<std::string>& display) {
  const std::optional<std::string> saved = environment_variable("DISPLAY");
  if (display) {
    ::setenv("DISPLAY", display->c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
  HostOptions host;
  host.follow_desktop_theme = false;
  const auto result =
      run_window({}, host, [](CreationContext&) -> std::unique_ptr<WindowAppInterface> { return nullptr; });
  if (saved) {
    ::setenv("DISPLAY", saved->c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
  return result.has_value() ? std::string("(opened)") : result.error();
}

TEST(WindowHostWithoutDisplay, AMissingOrUnusableDisplaySaysSo) {
  EXPECT_EQ(error_with_display(std::nullopt),
            "no display: set DISPLAY to the X display the window should open on (DISPLAY is not set)");
  const std::string unreachable = error_with_display(":65000");
  EXPECT_TRUE(
      unreachable.starts_with("no display: set DISPLAY to an X display that can show the window "
                              "(\":65000\": "))
      << unreachable;

  // A display without OpenGL: the X server runs, GLX does not.
  test_support::XvfbDisplay without_gl({"-extension", "GLX"});
  if (!without_gl.running()) GTEST_SKIP() << without_gl.reason();
  const std::string no_gl = error_with_display(without_gl.display());
  EXPECT_TRUE(no_gl.starts_with("no display: set DISPLAY to an X display that can show the window (\"" +
                                without_gl.display() + "\": "))
      << no_gl;
  EXPECT_NE(no_gl, std::string(kNoAdapter));
}

}  // namespace
}  // namespace vakro::ui
