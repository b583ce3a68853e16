/*
 * Computes window rectangles, point scaling, resize cursors and window operations from plain
 * values, keeping no state between calls. A saved placement is matched to a work area first and
 * then fitted one side at a time. A drag is worked out from the rectangle and pointer position at
 * its start, again one axis at a time, so a corner is simply both axes. Commands become an ordered
 * list of operations plus flags for closing and moving, left for the caller to carry out.
 */
#include "ui/toolkit/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace vakro::ui {
namespace {

// True when the edge includes a side whose flag is set. A corner answers to either of its sides:
// NorthEast holds with only east set, but not with only south set.
bool holds(ResizeEdge edge, bool north, bool east, bool south, bool west) {
  switch (edge) {
    case ResizeEdge::North:
      return north;
    case ResizeEdge::NorthEast:
      return north || east;
    case ResizeEdge::East:
      return east;
    case ResizeEdge::SouthEast:
      return south || east;
    case ResizeEdge::South:
      return south;
    case ResizeEdge::SouthWest:
      return south || west;
    case ResizeEdge::West:
      return west;
    case ResizeEdge::NorthWest:
      return north || west;
  }
  return false;
}

// One axis of a resize: the start and length of the window's side when the
// near edge (the start) or the far edge moved by `delta`.
std::pair<int, int> resized(int start, int length, long delta, bool near_edge, int min_length) {
  // Kept between 1 and the largest side, since std::clamp needs its lower bound no higher than its
  // upper one.
  const int low = std::max(1, std::min(min_length, kLargestWindowSide));
  const long wanted = near_edge ? length - delta : length + delta;
  const int clamped = static_cast<int>(std::clamp<long>(wanted, low, kLargestWindowSide));
  // Moving the start by the clamped change keeps the far edge still. With start 100, length 400
  // and a near-edge delta of 50, the result is 150 and 350, ending at 500 as before. A minimum of
  // 380 gives 120 and 380, still ending at 500.
  return {near_edge ? start + length - clamped : start, clamped};
}

// How much of [start, start + length) lies in [low, low + span).
long overlap(long start, long length, long low, long span) {
  // Ranges that do not meet give a negative difference, which becomes 0. A start of 90 and length
  // of 100 against [0, 100) gives 10.
  return std::max(0L, std::min(start + length, low + span) - std::max(start, low));
}

// One side of the window in the work area's [low, low + span): its length
// cut to the span, grown to the minimum as far as the span allows, and its
// start kept unless the window moved or this side changed, when it goes
// inside the span.
std::pair<int, int> fit_side(int start, int length, int low, int span, int min_length, bool moved) {
  int fitted = std::min(length, span);
  // Limiting the minimum to the span keeps the length within it, which the clamp of the start
  // below relies on.
  fitted = std::max(fitted, std::min(min_length, span));
  // A window left where it was may hang partly outside the span, and an unchanged side does not
  // pull it back in.
  if (!moved && fitted == length) return {start, length};
  // With start 1800, length 800 and a span of 1920 from 0, a moved window starts at 1120, so its
  // end meets the span's end.
  return {std::clamp(start, low, low + span - fitted), fitted};
}

}  // namespace

// Keeps a saved window in place if its title bar can still be reached on one work area; otherwise
// it goes to the first usable one. Either way it is then cut or grown to suit that area.
WindowPlacement fit_to_monitors(const WindowPlacement& saved, const std::vector<WindowRect>& work_areas,
                                int min_width, int min_height, int title_bar) {
  const auto usable = [](const WindowRect& area) { return area.width > 0 && area.height > 0; };
  // Nothing to fit against, so the placement comes back unchanged. This also guarantees that the
  // later search for a usable area finds one.
  if (std::ranges::none_of(work_areas, usable)) return saved;
  const WindowRect& rect = saved.rect;
  // The inner max keeps the clamp's bounds in order for a height of zero or less.
  const long bar = std::clamp(title_bar, 1, std::max(1, rect.height));
  // A window narrower than the hold must show its whole width.
  const long hold = std::min(rect.width, kTitleBarHold);
  const WindowRect* home = nullptr;
  long shown_most = 0;
  for (const WindowRect& area : work_areas) {
    // The full height of the bar must lie in one area; a bar split between two stacked monitors
    // counts for neither.
    if (!usable(area) || overlap(rect.y, bar, area.y, area.height) < bar) continue;
    const long shown = overlap(rect.x, rect.width, area.x, area.width);
    // The area showing most of the width wins, and the earlier one on a tie. At x 1500 with width
    // 1000, areas [0, 1920) and [1920, 3840) show 420 and 580, so the second wins if 580 reaches
    // the hold.
    if (shown >= hold && shown > shown_most) {
      home = &area;
      shown_most = shown;
    }
  }
  const bool moved = home == nullptr;
  if (moved) home = &*std::ranges::find_if(work_areas, usable);
  WindowPlacement fitted = saved;
  std::tie(fitted.rect.x, fitted.rect.width) =
      fit_side(rect.x, rect.width, home->x, home->width, min_width, moved);
  std::tie(fitted.rect.y, fitted.rect.height) =
      fit_side(rect.y, rect.height, home->y, home->height, min_height, moved);
  return fitted;
}

// Derives both ratios from the widths alone. A content scale of 2 with 2560 framebuffer pixels
// over 1280 window units gives 2 pixels per unit and 1 point per unit; with 2560 units it gives
// half a point per unit.
PointScale PointScale::of(int window_width, int window_height, int framebuffer_width, int framebuffer_height,
                          float content_scale) {
  (void)window_height;
  (void)framebuffer_height;
  PointScale scale;
  // A zero, negative or non-finite scale leaves the default, which keeps the division below from
  // using it.
  if (std::isfinite(content_scale) && content_scale > 0) scale.pixels_per_point = content_scale;
  const float pixels_per_unit = window_width > 0 && framebuffer_width > 0
                                    ? static_cast<float>(framebuffer_width) / static_cast<float>(window_width)
                                    : 1.0f;
  scale.points_per_unit = pixels_per_unit / scale.pixels_per_point;
  return scale;
}

Vec2 PointScale::to_points(double x, double y) const {
  return {static_cast<float>(x) * points_per_unit, static_cast<float>(y) * points_per_unit};
}

Rect PointScale::screen_rect(int window_width, int window_height) const {
  return Rect::from_min_size({0, 0}, to_points(std::max(0, window_width), std::max(0, window_height)));
}

// The reverse of to_points, rounded to the nearest unit and never below 1: at half a point per
// unit, 100 points become 200 units.
int PointScale::to_units(float points) const {
  return std::max(1, static_cast<int>(std::lround(points / points_per_unit)));
}

// Offsets are measured from the start of the drag, not from the last event, so rounding does not
// build up and going back to the starting point restores the rectangle. Without an edge the window
// moves; with one it is resized.
WindowRect follow_pointer(const WindowDrag& drag, double x, double y, int min_width, int min_height) {
  const long dx = std::lround(x - drag.pointer_x);
  const long dy = std::lround(y - drag.pointer_y);
  WindowRect rect = drag.start;
  if (!drag.edge) {
    rect.x = static_cast<int>(std::clamp<long>(rect.x + dx, -kLargestWindowSide, kLargestWindowSide));
    rect.y = static_cast<int>(std::clamp<long>(rect.y + dy, -kLargestWindowSide, kLargestWindowSide));
    return rect;
  }
  const ResizeEdge edge = *drag.edge;
  // Asking for a single side tells whether that side moves. West and north are the near edges,
  // whose movement shifts the start as well as the length.
  const bool west = holds(edge, false, false, false, true);
  if (west || holds(edge, false, true, false, false)) {
    std::tie(rect.x, rect.width) = resized(rect.x, rect.width, dx, west, min_width);
  }
  const bool north = holds(edge, true, false, false, false);
  if (north || holds(edge, false, false, true, false)) {
    std::tie(rect.y, rect.height) = resized(rect.y, rect.height, dy, north, min_height);
  }
  return rect;
}

CursorIcon resize_cursor(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::North:
    case ResizeEdge::South:
      return CursorIcon::ResizeVertical;
    case ResizeEdge::East:
    case ResizeEdge::West:
      return CursorIcon::ResizeHorizontal;
    case ResizeEdge::NorthEast:
      return CursorIcon::ResizeNorthEast;
    case ResizeEdge::SouthEast:
      return CursorIcon::ResizeSouthEast;
    case ResizeEdge::SouthWest:
      return CursorIcon::ResizeSouthWest;
    case ResizeEdge::NorthWest:
      return CursorIcon::ResizeNorthWest;
  }
  return CursorIcon::Default;
}

// Swaps a diagonal resize cursor for a straight one, chosen by the window side nearer the pointer;
// other icons pass through. In an 800 by 600 window, SouthEast at (795, 590) is 5 from the right
// and 10 from the bottom, so it shows horizontal. A tie or an unknown pointer does too.
CursorIcon shown_cursor(CursorIcon icon, std::optional<Vec2> pointer, Vec2 size) {
  bool west = false;
  bool north = false;
  switch (icon) {
    case CursorIcon::ResizeNorthWest:
      west = north = true;
      break;
    case CursorIcon::ResizeNorthEast:
      north = true;
      break;
    case CursorIcon::ResizeSouthWest:
      west = true;
      break;
    case CursorIcon::ResizeSouthEast:
      break;
    default:
      return icon;
  }
  if (!pointer) return CursorIcon::ResizeHorizontal;
  const float across = west ? pointer->x : size.x - pointer->x;
  const float down = north ? pointer->y : size.y - pointer->y;
  return across <= down ? CursorIcon::ResizeHorizontal : CursorIcon::ResizeVertical;
}

// state is a private copy, updated as the commands are read, so each command is judged by what the
// ones before it will have done. Two MinimizedOn in a row yield one Iconify.
CommandPlan plan_commands(const std::vector<WindowCommand>& commands, WindowState state,
                          bool close_requested) {
  CommandPlan plan;
  plan.close = close_requested;
  for (const WindowCommand command : commands) {
    switch (command) {
      case WindowCommand::Close:
        plan.close = true;
        break;
      case WindowCommand::CancelClose:
        // The last of Close and CancelClose decides, and a cancel also overrides a close requested
        // from outside the list.
        plan.close = false;
        break;
      case WindowCommand::VisibleOn:
        plan.ops.push_back(WindowOp::Show);
        break;
      case WindowCommand::VisibleOff:
        plan.ops.push_back(WindowOp::Hide);
        break;
      case WindowCommand::MinimizedOn:
        if (!state.minimized) plan.ops.push_back(WindowOp::Iconify);
        state.minimized = true;
        break;
      case WindowCommand::MinimizedOff:
        if (state.minimized) plan.ops.push_back(WindowOp::Restore);
        state.minimized = false;
        break;
      case WindowCommand::MaximizedOn:
        if (!state.maximized) plan.ops.push_back(WindowOp::Maximize);
        state.maximized = true;
        break;
      case WindowCommand::MaximizedOff:
        // Restoring a minimised window would only bring it back.
        if (state.maximized && !state.minimized) plan.ops.push_back(WindowOp::Restore);
        // Stays set while minimised, so the request has no effect then. After a later
        // MinimizedOff, a new MaximizedOff still yields a Restore.
        if (!state.minimized) state.maximized = false;
        break;
      case WindowCommand::Focus:
        plan.ops.push_back(WindowOp::Focus);
        break;
      case WindowCommand::RequestAttention:
        plan.ops.push_back(WindowOp::RequestAttention);
        break;
      case WindowCommand::StartMove:
        // A flag instead of an operation, so its place among the other commands is not kept.
        plan.start_move = true;
        break;
    }
  }
  return plan;
}

}  // namespace vakro::ui
