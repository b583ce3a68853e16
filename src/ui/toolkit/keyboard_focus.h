#pragma once
// Keyboard focus and the keyboard's scopes: which widget has the focus, the
// focusable widgets of a pass in drawing order (Tab and Shift+Tab move
// through them), the modals and popups that show (the last opened is on
// top; Tab, the arrows and Esc stay inside it, and keys activate only
// widgets in it), and the focused widget's rectangle to scroll into view.
// A pass registers what it draws; the end of the pass settles the focus and
// names the ring to draw. Window thread only.
#include <optional>
#include <utility>
#include <vector>

#include "ui/toolkit/colour.h"
#include "ui/toolkit/geometry.h"
#include "ui/toolkit/input_state.h"
#include "ui/toolkit/layer_stack.h"
#include "ui/toolkit/repaint_scheduler.h"
#include "ui/toolkit/window_thread.h"

namespace vakro::ui {

// The ring around the focused widget, drawn once the pass has placed it:
// inside what shows of `rect` within `clip`, standing out from `fill`.
struct FocusRing {
  LayerId layer;
  Rect rect;
  Rect clip;
  std::optional<Colour> fill;
};

class KeyboardFocus {
 public:
  // Reads the pass's keys and pointer; asks for passes when the focus moves.
  KeyboardFocus(InputState& input, RepaintScheduler& scheduler) : input_(input), scheduler_(scheduler) {}

  std::optional<Id> focused() const { return focus_.id; }
  // Focuses `id` from the next pass on; a widget kept in a scroll area is
  // scrolled into view.
  void request_focus(Id id);
  void surrender_focus(Id id);
  // The focus ring shows: the keyboard was used since the last press.
  bool focus_visible() const { return input_.keyboard_used() && focus_.id.has_value(); }
  // A widget has the keyboard focus: the keyboard or the program gave it the
  // focus, not a press of the pointer, and it was drawn in the last pass
  // inside the modal or popup on top (outside them all when none is open),
  // where keys reach it. One left behind a modal opened since does not.
  bool keyboard_focus() const { return focus_.id.has_value() && !focus_.by_pointer && focus_in_top_scope_; }
  // A press of the primary button landed on this focusable widget.
  void focus_by_press(Id id);

  // A focusable widget of this pass, in drawing order.
  void register_focusable(Id id, std::optional<Id> scope, const LayerId& layer, const Rect& rect,
                          const Rect& clip);
  // What the widget `id` drawn last in this pass is filled with, which its
  // focus ring must stand out from (none told: the panel's fill).
  void set_focus_fill(Id id, Colour fill);
  // The widget `id` drawn last in this pass shows no focus ring of its own.
  void hide_focus_ring(Id id);
  // The focused widget was drawn at `rect` inside the scroll area
  // `scroll`, and asked to be brought into view.
  void note_focused_rect(Id id, std::optional<Id> scroll, const Rect& rect);
  // The rectangle to bring into view in the scroll area `scroll`, once.
  std::optional<Rect> take_scroll_request(Id scroll);
  // The focusable widgets drawn in `scope` this pass, in drawing order.
  std::vector<Id> focusables_in(std::optional<Id> scope) const;

  // A modal or popup shows this pass; the last one opened is on top.
  void open_scope(Id scope) { scopes_.push_back(scope); }
  // It closes this pass: the next pass's keys go to what lies below.
  void close_scope(Id scope) { std::erase(scopes_, scope); }
  // The one on top as the last pass left them.
  std::optional<Id> top_scope() const {
    return last_scopes_.empty() ? std::nullopt : std::optional(last_scopes_.back());
  }
  bool scope_active(std::optional<Id> scope) const { return top_scope() == scope; }

  // The pass begins: nothing is registered yet.
  void begin_pass();
  // The pass's widgets are placed: a press on none of them drops the focus,
  // a focus whose widget went missing two passes running goes, and Tab
  // moves it. The ring to draw, when the keyboard shows the focus.
  [[nodiscard]] std::optional<FocusRing> finish_pass();
  // The pass's scopes become the ones keys go to next.
  void end_pass() { last_scopes_ = std::exchange(scopes_, {}); }
  void take_over_thread() { thread_.take_over(); }

 private:
  struct Focusable {
    Id id;
    std::optional<Id> scope;
    LayerId layer;
    Rect rect;
    Rect clip;
    std::optional<Colour> fill;
    bool ring = true;
  };
  struct Focus {
    std::optional<Id> id;
    bool missed_last_pass = false;  // not drawn in the last pass
    bool scroll_into_view = false;
    bool by_pointer = false;  // a press gave it
  };

  Focusable* last_focusable(Id id);
  void move_focus_by_tab();
  void move_focus(bool forward);

  WindowThread thread_;
  InputState& input_;
  RepaintScheduler& scheduler_;
  Focus focus_;
  std::vector<Focusable> focusables_;
  bool focus_in_top_scope_ = false;
  std::optional<std::pair<std::optional<Id>, Rect>> scroll_request_;
  bool press_claimed_ = false;
  std::vector<Id> scopes_;
  std::vector<Id> last_scopes_;
};

}  // namespace vakro::ui
