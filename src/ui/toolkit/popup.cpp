/*
 * Draws modals and popups anew in each pass and keeps in the context's memory what must outlast
 * it: a modal's size under its own id, and one stack of open popups, bottom first. open_popup and
 * the close functions change that stack, and show_popup has to run in a pass for an open popup to
 * appear: it first decides on closing, then places, draws, measures and moves the focus. A size is
 * known only once the content has been laid out, so a first pass runs clipped to nothing and asks
 * for another that draws at the measured size.
 */
#include "ui/toolkit/popup.h"

#include <algorithm>

namespace vakro::ui {
namespace {

struct ModalSize {
  Vec2 size;
  // False until one pass has measured the content; a zero `size` alone could not tell that apart
  // from empty content.
  bool known = false;
};

struct OpenPopup {
  Id id;
  std::optional<Id> parent;
  Rect anchor = Rect::nothing();
  Rect rect = Rect::nothing();  // as last drawn
  bool known = false;
  // Set by a keyboard opening and cleared once the first widget has been asked to take the focus,
  // so later passes leave the focus where the user moved it.
  bool focus_first = false;
};

struct PopupStack {
  std::vector<OpenPopup> open;  // bottom first
};

PopupStack& stack(GuiContext& context) {
  return context.memory<PopupStack>(Id::from("vakro-popups"));
}

std::vector<OpenPopup>::iterator find(PopupStack& popups, Id id) {
  return std::find_if(popups.open.begin(), popups.open.end(),
                      [id](const OpenPopup& p) { return p.id == id; });
}

// The size a frame's content covered, margins included.
Vec2 covered(const Ui& ui, Vec2 origin, const Margin& margin) {
  // Measured from the origin to the far corner of what was placed. With nothing placed the size is
  // the margins alone.
  const Vec2 inside = ui.placed_any() ? ui.min_rect().max - origin : Vec2{};
  return {std::max(0.0f, inside.x) + margin.left + margin.right,
          std::max(0.0f, inside.y) + margin.top + margin.bottom};
}

Rect clamp_to(const Rect& rect, const Rect& screen) {
  const Vec2 size = rect.size();
  // The upper bound is raised to the screen's own start because std::clamp needs ordered bounds; a
  // rectangle larger than the screen then starts at its top left. On a screen 800 wide, one 300
  // wide at x 600 moves to 500.
  const Vec2 min{std::clamp(rect.min.x, screen.min.x, std::max(screen.min.x, screen.max.x - size.x)),
                 std::clamp(rect.min.y, screen.min.y, std::max(screen.min.y, screen.max.y - size.y))};
  return Rect::from_min_size(min, size);
}

}  // namespace

float below_or_above(const Rect& anchor, float height, const Rect& screen) {
  const float room_below = screen.max.y - anchor.max.y;
  const float room_above = anchor.min.y - screen.min.y;
  // Upward only when it does not fit below and there is more room above;
  // one too tall for either side is then kept on the screen.
  if (height > room_below && room_above > room_below) return anchor.min.y - height;
  return anchor.max.y;
}

ModalResponse show_modal(Ui& parent, std::string_view id_source, const std::function<void(Ui&)>& content,
                         const ModalOptions& options) {
  GuiContext& context = parent.context();
  const Id id = Id::from(id_source);
  const LayerId layer{LayerOrder::Modal, id};
  const Rect screen = context.screen_rect();
  context.set_layer_area(layer, screen);
  context.open_scope(id);
  const Painter painter(context, layer, screen);
  painter.rect_filled(screen, 0, options.backdrop);
  Ui base(context, layer, screen, Direction::TopDown, id);
  base.set_focus_scope(id);
  const Response backdrop = base.interact(screen, id.with("backdrop"), Sense::blocker());

  const Frame frame = options.frame.value_or(Frame::modal(context.style()));
  ModalSize& kept = context.memory<ModalSize>(id);
  // Centred by the size of the previous pass. Before the first measurement this is an empty
  // rectangle at the screen's centre.
  const Rect rect = Rect::from_min_size(screen.center() - kept.size * 0.5f, kept.size);
  if (kept.known) frame.paint(painter, rect);
  base.interact(rect, id.with("frame"), Sense::blocker());
  // The content gets the screen's size to lay out in, not the kept one; otherwise the last
  // measurement would limit it and the modal could not grow.
  const Rect inner = inset(Rect::from_min_size(rect.min, screen.size()), frame.inner_margin);
  Ui ui(context, layer,
        Rect{inner.min,
             {std::max(inner.min.x, screen.max.x - frame.inner_margin.right),
              std::max(inner.min.y, screen.max.y - frame.inner_margin.bottom)}},
        Direction::TopDown, id.with("content"));
  ui.set_rtl(parent.rtl());
  ui.set_focus_scope(id);
  ui.set_clip_rect(kept.known ? screen : Rect{rect.min, rect.min});
  if (content) content(ui);
  const Vec2 size = covered(ui, inner.min, frame.inner_margin);
  // Content that changes size is framed at the old size for this pass and at the new one in the
  // next. Once the size settles, no more repaints are asked for here.
  if (!kept.known || size != kept.size) {
    kept = {size, true};
    context.request_repaint();
  }
  ModalResponse response{rect, false};
  // The order matters: a modal that is not closable never reaches consume_escape, and neither does
  // one whose backdrop was clicked.
  response.should_close = options.closable && (backdrop.clicked || context.consume_escape(id, Modifiers{}));
  // This gives up the scope only. The modal has no open flag here, so the caller closes it by no
  // longer calling show_modal.
  if (response.should_close) context.close_scope(id);
  return response;
}

bool popup_open(GuiContext& context, Id popup) {
  PopupStack& popups = stack(context);
  return find(popups, popup) != popups.open.end();
}

void open_popup(GuiContext& context, Id popup, std::optional<Id> parent, bool by_keyboard) {
  PopupStack& popups = stack(context);
  auto keep = popups.open.begin();
  // Without a parent the cut stays at the bottom and the whole stack goes. With A, B, C open,
  // opening D from A cuts after A and leaves A, D. A parent that is not open puts the cut at the
  // end, so nothing is removed.
  if (parent) {
    keep = find(popups, *parent);
    if (keep != popups.open.end()) ++keep;
  }
  popups.open.erase(keep, popups.open.end());
  popups.open.push_back({popup, parent, Rect::nothing(), Rect::nothing(), false, by_keyboard});
  context.request_repaint();
}

void close_popup(GuiContext& context, Id popup) {
  PopupStack& popups = stack(context);
  const auto at = find(popups, popup);
  if (at == popups.open.end()) return;
  // Stack order decides what was opened from what: whatever lies above `popup` goes with it, and
  // the scopes must be closed before the entries holding their ids are erased.
  for (auto it = at; it != popups.open.end(); ++it) context.close_scope(it->id);
  popups.open.erase(at, popups.open.end());
  context.request_repaint();
}

void close_all_popups(GuiContext& context) {
  PopupStack& popups = stack(context);
  for (const OpenPopup& p : popups.open) context.close_scope(p.id);
  popups.open.clear();
  context.request_repaint();
}

std::optional<Id> top_popup(GuiContext& context) {
  PopupStack& popups = stack(context);
  return popups.open.empty() ? std::nullopt : std::optional(popups.open.back().id);
}

bool show_popup(Ui& parent, Id popup, const Rect& anchor, const std::function<void(Ui&)>& content,
                const PopupOptions& options) {
  GuiContext& context = parent.context();
  PopupStack& popups = stack(context);
  auto at = find(popups, popup);
  if (at == popups.open.end()) return false;
  // Kept as an index because the levels from here up are the popups opened from this one, which
  // the press test below walks.
  const std::size_t level = static_cast<std::size_t>(at - popups.open.begin());

  // A press outside this popup, its anchor and the popups opened from it.
  const PointerState& pointer = context.pointer();
  // The rectangles are those of the last pass. A press in a menu thus counts as inside for the
  // menu but outside for its submenu, unless it hits the submenu's anchor, and closes the submenu
  // alone.
  if (pointer.pressed[0] && pointer.position) {
    bool inside = anchor.contains(*pointer.position);
    for (std::size_t i = level; i < popups.open.size(); ++i) {
      inside = inside || (popups.open[i].known && popups.open[i].rect.contains(*pointer.position));
    }
    if (!inside) {
      close_popup(context, popup);
      return false;
    }
  }
  if (context.consume_escape(popup)) {
    close_popup(context, popup);
    return false;
  }
  const bool rtl = parent.rtl();
  const bool beside = options.placement == PopupPlacement::Beside;
  // The arrow that points back to the parent closes a popup beside it. The key is tested last, so
  // it is not consumed when the popup lies below its anchor or its scope is inactive.
  if (beside && context.focus().scope_active(popup) &&
      context.consume_key(rtl ? keys::kRight : keys::kLeft)) {
    close_popup(context, popup);
    return false;
  }

  OpenPopup& entry = popups.open[level];
  entry.anchor = anchor;
  const Frame frame = options.frame.value_or(Frame::popup(context.style()));
  const Vec2 size{std::max(entry.rect.width(), options.min_width), entry.rect.height()};
  Vec2 min;
  if (beside) {
    // Raised by the top margin so that the first line of content is level with the anchor: an
    // anchor at 100 and a margin of 6 put the popup at 94 and its content at 100.
    min = {rtl ? anchor.min.x - size.x : anchor.max.x, anchor.min.y - frame.inner_margin.top};
  } else {
    min = {rtl ? anchor.max.x - size.x : anchor.min.x, anchor.max.y};
  }
  const Rect screen = context.screen_rect();
  // Uses the height of the last pass, so the side is chosen properly only once the popup has been
  // measured.
  if (!beside) min.y = below_or_above(anchor, size.y, screen);
  const Rect rect = entry.known ? clamp_to(Rect::from_min_size(min, size), screen) : Rect{min, min};
  const LayerId layer{LayerOrder::Popup, popup};
  // Until it has been measured, the popup claims no area on its layer.
  context.set_layer_area(layer, entry.known ? rect : Rect::nothing());
  context.open_scope(popup);
  const Painter painter(context, layer, screen);
  if (entry.known) frame.paint(painter, rect);
  Ui base(context, layer, screen, Direction::TopDown, popup);
  base.set_focus_scope(popup);
  base.interact(rect, popup.with("frame"), Sense::blocker());
  // As wide as the popup was last drawn but as tall as the screen, so that longer content can
  // extend downwards and be measured.
  const Rect inner =
      inset(Rect::from_min_size(rect.min, {std::max(size.x, options.min_width), screen.height()}),
            frame.inner_margin);
  Ui ui(context, layer, inner, Direction::TopDown, popup.with("content"));
  ui.set_rtl(rtl);
  ui.set_focus_scope(popup);
  ui.set_clip_rect(entry.known ? screen : Rect{rect.min, rect.min});
  if (content) content(ui);

  // The content may have closed the popup, or opened one from it.
  PopupStack& after = stack(context);
  // Looked up again because a change to the stack can move its elements, which leaves `entry` and
  // the old iterator invalid after the content has run.
  at = find(after, popup);
  // The popup was still drawn in this pass, so the answer is true; the next call no longer finds
  // it and returns false.
  if (at == after.open.end()) return true;
  OpenPopup& shown = *at;
  // Content laid out from the right edge may reach past the left one; the
  // popup grows to hold it.
  const Vec2 wanted =
      covered(ui, {std::min(inner.min.x, ui.min_rect().min.x), inner.min.y}, frame.inner_margin);
  // If the content area starts at 100 but widgets span 80 to 220, the origin moves to 80 and the
  // width before margins is 140, not 120.
  const Vec2 grown{std::max(wanted.x, options.min_width), wanted.y};
  if (!shown.known || grown != shown.rect.size()) {
    // Only the size matters for the next placement, which works out the corner again from the
    // anchor.
    shown.rect = Rect::from_min_size(rect.min, grown);
    shown.known = true;
    context.request_repaint();
  } else {
    shown.rect = rect;
  }
  // Arrow keys move the focus through the popup on top.
  const std::vector<Id> items = context.focus().focusables_in(popup);
  if (!items.empty() && context.focus().scope_active(popup)) {
    if (shown.focus_first) {
      shown.focus_first = false;
      context.request_focus(items.front());
      context.input().set_keyboard_used(true);
    }
    const bool down = context.consume_key(keys::kDown);
    // Up is not looked at when Down was pressed, so one pass moves the focus by one step.
    const bool up = !down && context.consume_key(keys::kUp);
    if (down || up) {
      const auto focused = context.focused();
      const auto it = focused ? std::find(items.begin(), items.end(), *focused) : items.end();
      // With no focus inside the popup, Down starts at the first widget and Up at the last.
      std::size_t next = down ? 0 : items.size() - 1;
      if (it != items.end()) {
        const auto index = static_cast<std::size_t>(it - items.begin());
        // Wraps at both ends. The count is added before 1 is taken off because the index is
        // unsigned: with three items, Up from 0 gives (0 + 3 - 1) % 3 = 2.
        next = down ? (index + 1) % items.size() : (index + items.size() - 1) % items.size();
      }
      context.request_focus(items[next]);
      context.input().set_keyboard_used(true);
    }
  } else if (!items.empty() && shown.focus_first && context.top_scope() != popup) {
    // Opened this pass: its scope is on top from the next one.
    context.request_repaint();
  }
  return true;
}

}  // namespace vakro::ui
