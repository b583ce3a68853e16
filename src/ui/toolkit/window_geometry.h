#pragma once
// The window host's arithmetic, apart from GLFW so tests can check it:
// window coordinates to points, a move or resize drag that follows the
// pointer in screen coordinates, the resize cursors GLFW 3.3 can show, and
// what each window command asks of GLFW given the window's state.
#include <optional>
#include <vector>

#include "ui/toolkit/geometry.h"
#include "ui/toolkit/gui_context.h"

namespace vakro::ui {

// How GLFW's window coordinates become points. Pixels per point is the
// window's content scale; one window unit is framebuffer / window pixels
// (one on X11, the scale itself where the system scales windows).
struct PointScale {
  float pixels_per_point = 1.0f;
  float points_per_unit = 1.0f;

  // A scale that is not a positive finite number counts as 1; a window
  // without size (minimised) keeps one pixel per unit.
  static PointScale of(int window_width, int window_height, int framebuffer_width, int framebuffer_height,
                       float content_scale);
  Vec2 to_points(double x, double y) const;
  // The window's content in points, at the origin; never negative.
  Rect screen_rect(int window_width, int window_height) const;
  // A size in points as window units, at least one.
  int to_units(float points) const;
};

// A window's rectangle in screen coordinates (window units).
struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowRect&) const = default;
};

// Where the window stood when its state was saved: the rectangle it has
// when not maximised, and whether it was maximised.
struct WindowPlacement {
  WindowRect rect;
  bool maximized = false;
  bool operator==(const WindowPlacement&) const = default;
};

// How much of the title bar's width must show on a monitor for a person
// to take hold of it there (all of it, on a narrower window).
inline constexpr int kTitleBarHold = 100;

// A move (no edge) or a resize of one edge or corner, from where the
// window and the pointer stood when it began.
struct WindowDrag {
  std::optional<ResizeEdge> edge;
  double pointer_x = 0;  // screen coordinates
  double pointer_y = 0;
  WindowRect start;
};

inline constexpr int kLargestWindowSide = 16384;

// The window's rectangle with the pointer at (x, y) on the screen. A
// resize moves only the held edges; one that reaches the minimum (or the
// largest side) stops there, and the edge across from it stays put.
[[nodiscard]] WindowRect follow_pointer(const WindowDrag& drag, double x, double y, int min_width,
                                        int min_height);

// A saved placement on the monitors there are now, given by their work
// areas with the primary first. The title bar (the window's top
// `title_bar` units) counts as on a monitor when its whole height and
// kTitleBarHold of its width lie in that monitor's work area; on none, the
// window moves onto the primary. A side longer than the work area of the
// monitor it opens on is cut to fit, one shorter than the minimum grows to
// it as far as the work area has room, and the window then lies inside the
// work area along that side. The maximised state stays as saved; without
// monitors nothing changes.
[[nodiscard]] WindowPlacement fit_to_monitors(const WindowPlacement& saved,
                                              const std::vector<WindowRect>& work_areas, int min_width,
                                              int min_height, int title_bar);

// The cursor for resizing at an edge or a corner.
[[nodiscard]] CursorIcon resize_cursor(ResizeEdge edge);

// The cursor GLFW 3.3 can show for `icon`: it has no diagonal resize
// cursors, so a corner shows the one of the edge nearer the pointer
// (`size` is the window's, in points).
[[nodiscard]] CursorIcon shown_cursor(CursorIcon icon, std::optional<Vec2> pointer, Vec2 size);

// What the host does to its GLFW window for a pass's commands.
enum class WindowOp : std::uint8_t { Show, Hide, Iconify, Restore, Maximize, Focus, RequestAttention };

struct CommandPlan {
  std::vector<WindowOp> ops;
  bool close = false;  // the window closes after this pass
  bool start_move = false;
};

// The window's state when the commands are applied.
struct WindowState {
  bool minimized = false;
  bool maximized = false;
};

// Restoring is GLFW's one way back from both minimised and maximised, so
// "minimised off" restores only a minimised window (a maximised one stays
// maximised when the tray shows it) and "maximised off" only a maximised
// one that is not minimised (restoring that would only bring it back).
// `close_requested`: the pass's input holds a close request.
[[nodiscard]] CommandPlan plan_commands(const std::vector<WindowCommand>& commands, WindowState state,
                                        bool close_requested);

}  // namespace vakro::ui
