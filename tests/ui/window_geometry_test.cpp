// The window host's arithmetic: points from window coordinates, drags that
// follow the pointer, the cursors GLFW 3.3 can show and the commands' plan.
#include "ui/toolkit/window_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vakro::ui {
namespace {

// Each row feeds one window size, framebuffer size and content scale through PointScale::of, then
// turns the same window size into a rectangle in points. A point is content_scale pixels, but a
// window coordinate may itself cover several pixels, so the framebuffer-to-window ratio matters
// too. With scale 2, a 2240-wide window over a 2240-wide framebuffer has two coordinates to a
// point and gives 1120 points; a 1120-wide window over the same framebuffer has one to a point and
// also gives 1120.
TEST(PointScale, WindowCoordinatesBecomePoints) {
  struct Case {
    const char* name;
    int window_w, window_h, frame_w, frame_h;
    float content_scale;
    float pixels_per_point;
    Vec2 screen;  // the window's content in points
  };
  // The last rows hold the input that must not reach a division unguarded: a window side of 0
  // would be a zero divisor in the framebuffer-to-window ratio, as a scale of 0 would be in pixels
  // to points. Sizes below zero must come out as 0, while a one-pixel window keeps its half point.
  const Case cases[] = {
      {"plain", 1120, 760, 1120, 760, 1.0f, 1.0f, {1120, 760}},
      {"X11 at twice the scale counts pixels", 2240, 1520, 2240, 1520, 2.0f, 2.0f, {1120, 760}},
      {"a system that scales windows itself", 1120, 760, 2240, 1520, 2.0f, 2.0f, {1120, 760}},
      {"a fractional scale", 1400, 950, 1400, 950, 1.25f, 1.25f, {1120, 760}},
      {"one pixel at twice the scale", 1, 1, 1, 1, 2.0f, 2.0f, {0.5f, 0.5f}},
      {"minimised: no size", 0, 0, 0, 0, 1.0f, 1.0f, {0, 0}},
      {"a negative size from a broken server", -5, -5, 0, 0, 1.0f, 1.0f, {0, 0}},
      {"a scale of zero counts as one", 800, 600, 800, 600, 0.0f, 1.0f, {800, 600}},
      {"a scale that is not a number counts as one",
       800,
       600,
       800,
       600,
       std::numeric_limits<float>::quiet_NaN(),
       1.0f,
       {800, 600}},
  };
  for (const Case& c : cases) {
    const PointScale scale = PointScale::of(c.window_w, c.window_h, c.frame_w, c.frame_h, c.content_scale);
    EXPECT_FLOAT_EQ(scale.pixels_per_point, c.pixels_per_point) << c.name;
    const Rect screen = scale.screen_rect(c.window_w, c.window_h);
    EXPECT_EQ(screen.min, (Vec2{0, 0})) << c.name;
    // The size comes from a division by a float scale, such as 1400 / 1.25 = 1120, so a small
    // tolerance is allowed.
    EXPECT_NEAR(screen.width(), c.screen.x, 1e-3) << c.name;
    EXPECT_NEAR(screen.height(), c.screen.y, 1e-3) << c.name;
    // The tolerance above would accept a width of -0.0005 in the rows that expect 0; this check
    // does not.
    EXPECT_GE(screen.width(), 0) << c.name;
    EXPECT_GE(screen.height(), 0) << c.name;
  }
}

TEST(PointScale, PointerAndSizesConvertBothWays) {
  // The framebuffer equals the window here, so two window units make a point: 200 units become 100
  // points, and 720 points become 1440 units.
  const PointScale x11 = PointScale::of(2240, 1520, 2240, 1520, 2.0f);
  EXPECT_EQ(x11.to_points(200, 100), (Vec2{100, 50}));
  EXPECT_EQ(x11.to_units(720), 1440);
  // The framebuffer is twice the window, which uses up the whole scale of 2: a window unit already
  // is a point, and both conversions leave numbers as they are.
  const PointScale scaled_windows = PointScale::of(1120, 760, 2240, 1520, 2.0f);
  EXPECT_EQ(scaled_windows.to_points(200, 100), (Vec2{200, 100}));
  EXPECT_EQ(scaled_windows.to_units(720), 720);
  EXPECT_EQ(x11.to_units(0), 1);  // a window side is never empty
}

TEST(FollowPointer, AMoveKeepsTheSizeAndTakesThePointersPath) {
  // No edge means a move. The drag records the pointer and the window at the press, and results
  // are measured from there: 360 - 300 = 60 takes x from 100 to 160, and 150 - 120 = 30 takes y to
  // 130.
  const WindowDrag drag{std::nullopt, 300, 120, {100, 100, 1120, 760}};
  EXPECT_EQ(follow_pointer(drag, 360, 150, 720, 500), (WindowRect{160, 130, 1120, 760}));
  // The drag is const and the call before left nothing in it, so a pointer back at its starting
  // place puts the window back exactly, with no rounding error built up on the way.
  EXPECT_EQ(follow_pointer(drag, 300, 120, 720, 500), (WindowRect{100, 100, 1120, 760}));
  // Left of and above the screen's origin is a place like any other.
  EXPECT_EQ(follow_pointer(drag, 50, 20, 720, 500), (WindowRect{-150, 0, 1120, 760}));
  // Half-pixel pointer positions round.
  EXPECT_EQ(follow_pointer(drag, 310.6, 119.4, 720, 500), (WindowRect{111, 99, 1120, 760}));
}

TEST(FollowPointer, EachEdgeAndCornerMovesOnlyWhatItHolds) {
  // The right edge starts at 1100 and the bottom at 800. A west or north drag must change position
  // and size by opposite amounts to keep them there: x 130 with width 970 still ends at 1100, y
  // 120 with height 680 still ends at 800.
  const WindowRect start{100, 100, 1000, 700};
  struct Case {
    ResizeEdge edge;
    WindowRect after;  // the pointer moved by (+30, +20)
  };
  const Case cases[] = {
      {ResizeEdge::North, {100, 120, 1000, 680}}, {ResizeEdge::NorthEast, {100, 120, 1030, 680}},
      {ResizeEdge::East, {100, 100, 1030, 700}},  {ResizeEdge::SouthEast, {100, 100, 1030, 720}},
      {ResizeEdge::South, {100, 100, 1000, 720}}, {ResizeEdge::SouthWest, {130, 100, 970, 720}},
      {ResizeEdge::West, {130, 100, 970, 700}},   {ResizeEdge::NorthWest, {130, 120, 970, 680}},
  };
  for (const Case& c : cases) {
    // The press at (500, 400) lies on no edge of the window; only the pointer's distance from it
    // counts, along with the edge named.
    const WindowDrag drag{c.edge, 500, 400, start};
    EXPECT_EQ(follow_pointer(drag, 530, 420, 720, 500), c.after) << static_cast<int>(c.edge);
  }
}

TEST(FollowPointer, AResizeStopsAtTheMinimumWithTheFarEdgeStill) {
  const WindowRect start{100, 100, 800, 600};
  // Dragged far past the minimum: the right and bottom edges stay at 900 and 700.
  const WindowRect north_west =
      follow_pointer({ResizeEdge::NorthWest, 100, 100, start}, 2000, 2000, 720, 500);
  // The position has to come from the limited size, not from the pointer: 900 - 720 = 180 and 700
  // - 500 = 200. Limiting the size alone would push the window away across the screen.
  EXPECT_EQ(north_west, (WindowRect{180, 200, 720, 500}));
  const WindowRect south_east =
      follow_pointer({ResizeEdge::SouthEast, 900, 700, start}, -500, -500, 720, 500);
  // Unlimited, the width would be 800 - 1400 = -600. The top left corner is the still one in this
  // drag, so only the size is limited.
  EXPECT_EQ(south_east, (WindowRect{100, 100, 720, 500}));
  // Nor does a huge drag make a window larger than any screen.
  const WindowRect huge = follow_pointer({ResizeEdge::East, 900, 700, start}, 1e9, 700, 720, 500);
  EXPECT_EQ(huge.width, kLargestWindowSide);
  // A minimum of nothing still leaves one pixel.
  const WindowRect tiny = follow_pointer({ResizeEdge::South, 900, 700, start}, 900, -5000, 0, 0);
  // The pointer's path of -5700 would make the height 600 - 5700 = -5100, and a minimum of 0 would
  // still allow an empty window.
  EXPECT_EQ(tiny.height, 1);
}

TEST(Cursors, CornersShowTheCursorOfTheNearerEdge) {
  // The size is needed to measure from the right and bottom edges: (988, 698) is 12 from the right
  // and 2 from the bottom, so the vertical cursor wins.
  const Vec2 size{1000, 700};
  struct Case {
    CursorIcon icon;
    // With no pointer there is no nearer edge to find, and a corner falls back to the horizontal
    // cursor. Icons that are not corners pass through unchanged, even with the pointer in a
    // corner.
    std::optional<Vec2> pointer;
    CursorIcon shown;
  };
  const Case cases[] = {
      {CursorIcon::ResizeNorthWest, Vec2{2, 10}, CursorIcon::ResizeHorizontal},
      {CursorIcon::ResizeNorthWest, Vec2{10, 2}, CursorIcon::ResizeVertical},
      {CursorIcon::ResizeNorthEast, Vec2{998, 10}, CursorIcon::ResizeHorizontal},
      {CursorIcon::ResizeNorthEast, Vec2{990, 1}, CursorIcon::ResizeVertical},
      {CursorIcon::ResizeSouthWest, Vec2{1, 690}, CursorIcon::ResizeHorizontal},
      {CursorIcon::ResizeSouthWest, Vec2{12, 699}, CursorIcon::ResizeVertical},
      {CursorIcon::ResizeSouthEast, Vec2{999, 690}, CursorIcon::ResizeHorizontal},
      {CursorIcon::ResizeSouthEast, Vec2{988, 698}, CursorIcon::ResizeVertical},
      {CursorIcon::ResizeSouthEast, std::nullopt, CursorIcon::ResizeHorizontal},
      {CursorIcon::ResizeVertical, Vec2{1, 1}, CursorIcon::ResizeVertical},
      {CursorIcon::Text, Vec2{1, 1}, CursorIcon::Text},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown_cursor(c.icon, c.pointer, size), c.shown) << static_cast<int>(c.icon);
  }
  for (const ResizeEdge edge : {ResizeEdge::North, ResizeEdge::South}) {
    EXPECT_EQ(resize_cursor(edge), CursorIcon::ResizeVertical);
  }
  for (const ResizeEdge edge : {ResizeEdge::East, ResizeEdge::West}) {
    EXPECT_EQ(resize_cursor(edge), CursorIcon::ResizeHorizontal);
  }
  // resize_cursor still names the diagonal icon; turning it into one of the two straight cursors
  // is left to shown_cursor, which knows the pointer's position. GLFW 3.3 has no standard diagonal
  // cursors.
  EXPECT_EQ(resize_cursor(ResizeEdge::NorthWest), CursorIcon::ResizeNorthWest);
  EXPECT_EQ(resize_cursor(ResizeEdge::SouthEast), CursorIcon::ResizeSouthEast);
}

TEST(PlanCommands, EachCommandAsksGlfwOnlyForWhatChanges) {
  using enum WindowCommand;
  struct Case {
    const char* name;
    std::vector<WindowCommand> commands;
    // Minimised first, then maximised, as they stand before the first command. GLFW's restore
    // undoes either one, so the plan must ask for it only when it has the wanted effect:
    // MinimizedOff on a window that is only maximised must yield no Restore, or showing it from
    // the tray would shrink it.
    WindowState state;
    bool close_requested;
    // Later commands see what earlier ones in the same list will have done. From a plain window,
    // MaximizedOn then MaximizedOff gives Maximize and Restore, although the given state says it
    // is not maximised.
    std::vector<WindowOp> ops;
    // True for a close request nobody cancels or for a Close command; a Close after CancelClose
    // wins.
    bool close;
  };
  const Case cases[] = {
      {"the tray shows a maximised window: it stays maximised",
       {VisibleOn, MinimizedOff, Focus},
       {false, true},
       false,
       {WindowOp::Show, WindowOp::Focus},
       false},
      {"the tray shows a minimised window",
       {VisibleOn, MinimizedOff, Focus},
       {true, false},
       false,
       {WindowOp::Show, WindowOp::Restore, WindowOp::Focus},
       false},
      {"restore of a window that is not maximised does nothing",
       {MaximizedOff},
       {false, false},
       false,
       {},
       false},
      {"restore of a maximised window", {MaximizedOff}, {false, true}, false, {WindowOp::Restore}, false},
      {"restore of a minimised maximised window would only bring it back",
       {MaximizedOff},
       {true, true},
       false,
       {},
       false},
      {"maximise twice asks once",
       {MaximizedOn, MaximizedOn},
       {false, false},
       false,
       {WindowOp::Maximize},
       false},
      {"maximise, then restore in one pass",
       {MaximizedOn, MaximizedOff},
       {false, false},
       false,
       {WindowOp::Maximize, WindowOp::Restore},
       false},
      {"minimise", {MinimizedOn}, {false, true}, false, {WindowOp::Iconify}, false},
      {"hide and ask for attention",
       {VisibleOff, RequestAttention},
       {false, false},
       false,
       {WindowOp::Hide, WindowOp::RequestAttention},
       false},
      {"a close request goes ahead", {}, {false, false}, true, {}, true},
      {"a close request cancelled", {CancelClose}, {false, false}, true, {}, false},
      {"cancelled, then closed after all", {CancelClose, Close}, {false, false}, true, {}, true},
      {"close from the app", {Close}, {false, false}, false, {}, true},
  };
  for (const Case& c : cases) {
    const CommandPlan plan = plan_commands(c.commands, c.state, c.close_requested);
    // Comparing whole vectors checks the order of the operations as well as their presence.
    EXPECT_EQ(plan.ops, c.ops) << c.name;
    EXPECT_EQ(plan.close, c.close) << c.name;
    EXPECT_FALSE(plan.start_move) << c.name;
  }
  // A move is reported through its own flag, which must stay false for the rows above, as none of
  // them holds StartMove.
  EXPECT_TRUE(plan_commands({StartMove}, {}, false).start_move);
}

// A saved window on the monitors there are now. The title bar is 48 units,
// the minimum 720 × 500.
TEST(FitToMonitors, TheSavedWindowOpensWithItsTitleBarOnAMonitorAndFitsIt) {
  const WindowRect full_hd{0, 0, 1920, 1080};
  const WindowRect laptop{0, 0, 1280, 800};
  // This one ends at x = 0 where the primary begins, and the one on the right begins at 1920 where
  // the primary ends, so a window can lie across two monitors.
  const WindowRect left_of_primary{-1280, 0, 1280, 1024};
  const WindowRect right_of_primary{1920, 0, 1280, 800};
  struct Case {
    const char* name;
    std::vector<WindowRect> work_areas;  // the primary first
    WindowPlacement saved;
    WindowPlacement opened;
  };
  // The title bar's overlap picks the monitor. A window at x 1800, 1000 wide, shows 120 units of
  // bar on the first and 880 on the second, so the second's height of 800 limits it. A bar at y
  // -30 keeps 18 of its 48 units on screen, too few to count. Moving back in is by the far edge:
  // 1920 - 800 = 1120. Growing to the minimum can also cause a move: 1700 + 720 passes 1920, so x
  // becomes 1200. Where minimum and work area conflict, the work area wins.
  const Case cases[] = {
      {"fits where it was", {full_hd}, {{200, 100, 1120, 760}}, {{200, 100, 1120, 760}}},
      {"from a larger screen", {laptop}, {{600, 400, 1912, 1190}}, {{0, 0, 1280, 800}}},
      {"wider only: the height and its top stay", {laptop}, {{300, 20, 1600, 700}}, {{0, 20, 1280, 700}}},
      {"a panel at the top takes its part of the work area",
       {{0, 32, 1920, 1048}},
       {{100, 100, 2000, 1200}},
       {{0, 32, 1920, 1048}}},
      {"on a monitor left of the primary, at negative positions",
       {full_hd, left_of_primary},
       {{-1200, 50, 800, 600}},
       {{-1200, 50, 800, 600}}},
      {"larger than the monitor it is on, which is not the primary",
       {full_hd, right_of_primary},
       {{2000, 100, 1600, 1000}},
       {{1920, 0, 1280, 800}}},
      {"on a monitor that is gone", {full_hd}, {{2500, 100, 800, 600}}, {{1120, 100, 800, 600}}},
      {"above and left of every monitor",
       {full_hd, right_of_primary},
       {{-900, -500, 800, 600}},
       {{0, 0, 800, 600}}},
      {"the title bar partly shown stays where the user left it",
       {full_hd},
       {{1500, 100, 800, 600}},
       {{1500, 100, 800, 600}}},
      {"a sliver of the title bar is not enough to take hold of",
       {full_hd},
       {{1880, 100, 800, 600}},
       {{1120, 100, 800, 600}}},
      {"the title bar above the top edge, the rest on screen",
       {full_hd},
       {{100, -20, 800, 600}},
       {{100, 0, 800, 600}}},
      {"only the window's body on the second monitor: onto the primary",
       {full_hd, right_of_primary},
       {{2000, -30, 800, 600}},
       {{1120, 0, 800, 600}}},
      {"across two monitors, on the one with more of its title bar",
       {full_hd, right_of_primary},
       {{1800, 100, 1000, 900}},
       {{1800, 0, 1000, 800}}},
      {"maximised stays so, its own rectangle fitted",
       {laptop},
       {{0, 0, 1920, 1200}, true},
       {{0, 0, 1280, 800}, true}},
      {"maximised on a monitor that is gone",
       {laptop},
       {{3000, 0, 1920, 1080}, true},
       {{0, 0, 1280, 800}, true}},
      {"smaller than the minimum grows to it", {full_hd}, {{1700, 100, 300, 200}}, {{1200, 100, 720, 500}}},
      {"the minimum only as far as the work area has room",
       {{0, 0, 640, 480}},
       {{10, 10, 1120, 760}},
       {{0, 0, 640, 480}}},
      {"no monitor reported: as saved", {}, {{600, 400, 1912, 1190}}, {{600, 400, 1912, 1190}}},
  };
  for (const Case& c : cases) {
    const WindowPlacement opened = fit_to_monitors(c.saved, c.work_areas, 720, 500, 48);
    EXPECT_EQ(opened.rect, c.opened.rect) << c.name;
    // The flag must survive the fitting, while the rectangle beside it is still fitted.
    EXPECT_EQ(opened.maximized, c.opened.maximized) << c.name;
  }
}

}  // namespace
}  // namespace vakro::ui
