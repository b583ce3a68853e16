/*
 * Draws the window's own buttons, drag zone and border, and turns clicks, drags and presses on
 * them into requests to the GuiContext. window_button draws one button and reports its response;
 * draw_window_buttons lays out the row and picks the request for a click. The buttons and the drag
 * zone give up the outer strips that resize_zone claims, so all of them depend on the same kEdge.
 * Whether the window is maximised is read from the viewport on each pass.
 */
#include "ui/frame/window_buttons.h"

#include <algorithm>

#include "text/translate.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/window_geometry.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::frame {
namespace {

constexpr float kButtonWidth = 46;
// The strips the resize zones keep: the top edge, and the right edge beside Close.
constexpr float kEdge = 5;
// How far a corner zone reaches along an edge; its depth is still kEdge.
constexpr float kCorner = 15;

// `line` paints the window border, the separator beside the buttons and the hover fill of the
// buttons other than Close.
struct ButtonColours {
  Colour line;
  Colour glyph;
  Colour glyph_hovered;
};

ButtonColours button_colours(const GuiContext& context) {
  if (context.dark_mode()) {
    return {Colour{0x24, 0x24, 0x23, 0x26}, Colour{0x91, 0x91, 0x8f, 0x99}, Colour::white()};
  }
  return {Colour{0x03, 0x03, 0x03, 0x29}, Colour{0x0a, 0x0a, 0x0c, 0x9e}, Colour{0, 0, 0, 0xff}};
}

constexpr Colour kCloseHover{0xc4, 0x2b, 0x1c, 0xff};

// Gives the untranslated text; window_button translates it once for both the widget's label and
// its tooltip.
std::string_view label_of(WindowButtonKind kind) {
  switch (kind) {
    case WindowButtonKind::Minimize:
      return "Minimize";
    case WindowButtonKind::Maximize:
      return "Maximize";
    case WindowButtonKind::Restore:
      return "Restore";
    case WindowButtonKind::Close:
      return "Close";
  }
  return "";
}

// Every glyph stays within 5 points of the centre `c` on each axis, so they all match in size.
void draw_glyph(const Painter& painter, WindowButtonKind kind, Vec2 c, Colour colour) {
  const Stroke stroke{1, colour};
  switch (kind) {
    case WindowButtonKind::Minimize:
      painter.line_segment({c.x - 5, c.y}, {c.x + 5, c.y}, stroke);
      break;
    case WindowButtonKind::Maximize:
      painter.rect_stroke(Rect{{c.x - 5, c.y - 5}, {c.x + 5, c.y + 5}}, 0, stroke);
      break;
    // An 8 by 8 square at the lower left, then the top and right edges of a second one behind it.
    case WindowButtonKind::Restore:
      painter.rect_stroke(Rect{{c.x - 5, c.y - 3}, {c.x + 3, c.y + 5}}, 0, stroke);
      painter.line_segment({c.x - 3, c.y - 5}, {c.x + 5, c.y - 5}, stroke);
      painter.line_segment({c.x + 5, c.y - 5}, {c.x + 5, c.y + 3}, stroke);
      break;
    case WindowButtonKind::Close:
      painter.line_segment({c.x - 5, c.y - 5}, {c.x + 5, c.y + 5}, stroke);
      painter.line_segment({c.x - 5, c.y + 5}, {c.x + 5, c.y - 5}, stroke);
      break;
  }
}

bool maximized(const GuiContext& context) {
  return context.viewport().maximized;
}

}  // namespace

Response window_button(Ui& ui, WindowButtonKind kind, float height) {
  const auto [rect, space] = ui.allocate_exact_size({kButtonWidth, height}, Sense::hover());
  (void)space;
  // The strips left out belong to the resize zones, which act first.
  Rect active = rect;
  // With a height of 48, Minimize can be clicked over 46 by 43 points and Close over 41 by 43,
  // before clipping.
  active.min.y += kEdge;
  if (kind == WindowButtonKind::Close) active.max.x -= kEdge;
  active = active.intersect(ui.clip_rect());
  // The kind is part of the id, so Maximize and Restore are separate widgets although they take
  // the same place in the row.
  const Id id = ui.context().claim_id(ui.id().with(static_cast<std::uint64_t>(kind) + 1));
  const Response response = ui.interact(active, id, Sense::clicks());

  const ButtonColours colours = button_colours(ui.context());
  const Painter painter = ui.painter();
  const bool close = kind == WindowButtonKind::Close;
  // Only the pointer over `active` counts as hovering, but the fill covers the whole cell, strips
  // included.
  if (response.hovered) {
    const Colour fill = close ? kCloseHover : colours.line;
    painter.rect_filled(rect, 0, fill);
    response.focus_fill(fill);
  }
  const Colour glyph = response.hovered ? (close ? Colour::white() : colours.glyph_hovered) : colours.glyph;
  draw_glyph(painter, kind, rect.center(), glyph);

  const std::string label(text::tr(label_of(kind)));
  response.widget_info(WidgetType::Button, label);
  show_tooltip(response, label);
  return response;
}

void draw_window_buttons(Ui& ui, float height) {
  const Rect area = ui.available_rect();
  // Placed from the right edge, but drawn left to right so that Tab meets
  // Minimize first and Close last, as a reader does. Each button gets its
  // own cell: the row's places do not depend on the style's item spacing.
  const float width = 3 * kButtonWidth + 1;
  // In an area narrower than the row, the row starts at the area's left edge and runs past its
  // right edge.
  const float left = std::max(area.min.x, area.max.x - width);
  const float top = area.min.y;
  GuiContext& context = ui.context();
  // Half a point in, the one-point line fills exactly the column from `left` to `left + 1`, where
  // the first cell begins.
  const float x = left + 0.5f;
  ui.painter().line_segment({x, top}, {x, top + height}, Stroke{1, button_colours(context).line});
  const bool is_max = maximized(context);
  // The kind carries the maximised state into the switch below, so the glyph drawn and the command
  // sent agree.
  const WindowButtonKind middle = is_max ? WindowButtonKind::Restore : WindowButtonKind::Maximize;
  float cell_left = left + 1;
  for (const WindowButtonKind kind : {WindowButtonKind::Minimize, middle, WindowButtonKind::Close}) {
    Ui cell = ui.child(Rect{{cell_left, top}, {cell_left + kButtonWidth, top + height}},
                       Direction::LeftToRight, "vakro-window-buttons");
    // Must come before the `continue`, or the next button would be drawn over this one.
    cell_left += kButtonWidth;
    if (!window_button(cell, kind, height).clicked) continue;
    switch (kind) {
      case WindowButtonKind::Minimize:
        context.send_window_command(WindowCommand::MinimizedOn);
        break;
      case WindowButtonKind::Maximize:
        context.send_window_command(WindowCommand::MaximizedOn);
        break;
      case WindowButtonKind::Restore:
        context.send_window_command(WindowCommand::MaximizedOff);
        break;
      case WindowButtonKind::Close:
        // As the system's close would: the app decides in its next pass
        // (to the tray, with the notice the first time, or quit).
        context.push_input(CloseRequested{});
        break;
    }
  }
  // The parent's cursor moves past the whole row.
  ui.allocate_rect(Rect{{left, top}, {area.max.x, top + height}}, Sense::hover());
}

void title_bar_drag_zone(Ui& ui) {
  Rect zone = ui.max_rect();
  zone.min.x += kEdge;
  zone.min.y += kEdge;
  // The bottom is left whole; only the left, top and right strips are given up to resizing.
  zone.max.x -= kEdge;
  zone = zone.intersect(ui.clip_rect());
  // No keyboard focus: a Tab stop that does nothing helps no one.
  const Sense sense{.click = true, .drag = true, .focusable = false, .keys_click = false};
  GuiContext& context = ui.context();
  const Response response = ui.interact(zone, context.claim_id(ui.id().with("vakro-drag-zone")), sense);
  // The move is requested only if the button is still held when the drag is reported.
  if (response.drag_started && context.pointer().down[0])
    context.send_window_command(WindowCommand::StartMove);
  if (response.double_clicked()) {
    context.send_window_command(maximized(context) ? WindowCommand::MaximizedOff
                                                   : WindowCommand::MaximizedOn);
  }
}

// Tests the corners before the edges, since a corner zone overlaps the edge strips. In content 800
// by 600 at the origin, (10, 2) is NorthWest, while (20, 2) is past the 15 points of the corner
// and gives North.
std::optional<ResizeEdge> resize_zone(const Rect& content, Vec2 pointer) {
  // Past this check the four distances cannot be negative, so the tests below need only upper
  // bounds.
  if (!content.contains(pointer)) return std::nullopt;
  const float left = pointer.x - content.min.x;
  const float top = pointer.y - content.min.y;
  const float right = content.max.x - pointer.x;
  const float bottom = content.max.y - pointer.y;
  if ((left < kCorner && top < kEdge) || (left < kEdge && top < kCorner)) return ResizeEdge::NorthWest;
  if ((right < kCorner && top < kEdge) || (right < kEdge && top < kCorner)) return ResizeEdge::NorthEast;
  if ((bottom < kEdge && left < kCorner) || (bottom < kCorner && left < kEdge)) return ResizeEdge::SouthWest;
  if ((bottom < kEdge && right < kCorner) || (right < kEdge && bottom < kCorner))
    return ResizeEdge::SouthEast;
  // Both strips can hold the pointer only in content under 10 points high; North wins there.
  if (bottom < kEdge) return top < kEdge ? ResizeEdge::North : ResizeEdge::South;
  if (right < kEdge) {
    if (top < kEdge) return ResizeEdge::North;
    // Likewise, in content under 10 points wide West wins over East.
    return left < kEdge ? ResizeEdge::West : ResizeEdge::East;
  }
  if (top < kEdge) return ResizeEdge::North;
  if (left < kEdge) return ResizeEdge::West;
  return std::nullopt;
}

// The early return drops the resize zones along with the line, so a maximised or fullscreen window
// cannot be resized from here.
void draw_window_border(GuiContext& context, state::WindowFrame frame_style) {
  const ViewportInfo& viewport = context.viewport();
  if (frame_style != state::WindowFrame::Own || viewport.maximized || viewport.fullscreen) return;
  const Rect content = context.screen_rect();
  const Painter painter(context, LayerId{LayerOrder::Foreground, Id::from("window-border")}, content);
  painter.rect_stroke(content, 0, Stroke{1, button_colours(context).line});

  const PointerState& pointer = context.pointer();
  if (!pointer.position) return;
  const auto edge = resize_zone(content, *pointer.position);
  if (!edge) return;
  context.set_cursor(resize_cursor(*edge));
  // Acts on the press itself, not on a finished click, so the resize can follow the pointer while
  // the button is held.
  if (pointer.pressed[static_cast<int>(PointerButton::Primary)]) context.begin_resize(*edge);
}

}  // namespace vakro::ui::frame
