/*
 * Settles which widget holds the keyboard focus in the course of a drawing pass. begin_pass
 * empties the lists, widgets then register themselves and may claim a press or ask to be scrolled
 * to, and finish_pass checks the focus against what was registered before Tab may move it.
 * finish_pass has to run before end_pass, which empties the scopes it reads.
 */
#include "ui/toolkit/keyboard_focus.h"

#include <algorithm>

namespace vakro::ui {

void KeyboardFocus::request_focus(Id id) {
  thread_.check();
  // Replacing the whole record also clears by_pointer and missed_last_pass, so a focus first given
  // by a press now counts as the program's.
  focus_ = {id, false, true};
  scheduler_.request_repaint();
}

void KeyboardFocus::focus_by_press(Id id) {
  press_claimed_ = true;
  // A widget that already has the focus keeps its record, and with it a scroll still waiting to be
  // made.
  if (focus_.id != id) focus_ = {id, false, false};
  focus_.by_pointer = true;
}

void KeyboardFocus::surrender_focus(Id id) {
  thread_.check();
  if (focus_.id == id) focus_ = {};
}

void KeyboardFocus::register_focusable(Id id, std::optional<Id> scope, const LayerId& layer, const Rect& rect,
                                       const Rect& clip) {
  thread_.check();
  focusables_.push_back({id, scope, layer, rect, clip, std::nullopt, true});
}

KeyboardFocus::Focusable* KeyboardFocus::last_focusable(Id id) {
  // Searched from the back, so of two entries with one id the later gets the change.
  const auto found =
      std::find_if(focusables_.rbegin(), focusables_.rend(), [id](const Focusable& f) { return f.id == id; });
  return found != focusables_.rend() ? &*found : nullptr;
}

void KeyboardFocus::set_focus_fill(Id id, Colour fill) {
  thread_.check();
  if (Focusable* focusable = last_focusable(id)) focusable->fill = fill;
}

void KeyboardFocus::hide_focus_ring(Id id) {
  thread_.check();
  if (Focusable* focusable = last_focusable(id)) focusable->ring = false;
}

void KeyboardFocus::note_focused_rect(Id id, std::optional<Id> scroll, const Rect& rect) {
  if (focus_.id != id || !focus_.scroll_into_view) return;
  // Cleared even without a scroll area, so one focus change makes at most one scroll request.
  focus_.scroll_into_view = false;
  if (scroll) scroll_request_ = {scroll, rect};
}

std::optional<Rect> KeyboardFocus::take_scroll_request(Id scroll) {
  if (!scroll_request_ || scroll_request_->first != scroll) return std::nullopt;
  const Rect rect = scroll_request_->second;
  scroll_request_.reset();
  return rect;
}

std::vector<Id> KeyboardFocus::focusables_in(std::optional<Id> scope) const {
  std::vector<Id> ids;
  for (const Focusable& f : focusables_) {
    if (f.scope == scope) ids.push_back(f.id);
  }
  return ids;
}

void KeyboardFocus::begin_pass() {
  focusables_.clear();
  scopes_.clear();
  scroll_request_.reset();
  press_claimed_ = false;
}

void KeyboardFocus::move_focus_by_tab() {
  for (KeyPress& press : input_.key_presses()) {
    if (press.key != keys::kTab || press.consumed || press.reserved_for || press.modifiers.ctrl ||
        press.modifiers.alt) {
      continue;
    }
    press.consumed = true;
    move_focus(!press.modifiers.shift);
  }
}

void KeyboardFocus::move_focus(bool forward) {
  // Within the modal or popup on top, else among the widgets outside any.
  const std::optional<Id> scope = scopes_.empty() ? std::nullopt : std::optional(scopes_.back());
  const std::vector<Id> order = focusables_in(scope);
  if (order.empty()) return;
  const auto at = focus_.id ? std::find(order.begin(), order.end(), *focus_.id) : order.end();
  std::size_t next = 0;
  // A focus that is absent or outside this scope enters at the first widget, or at the last going
  // backward.
  if (at == order.end()) {
    next = forward ? 0 : order.size() - 1;
  } else {
    const auto index = static_cast<std::size_t>(at - order.begin());
    // Adding the size first keeps the unsigned index from wrapping below zero: with three widgets,
    // Shift+Tab at index 0 gives (0 + 3 - 1) % 3 = 2.
    next = forward ? (index + 1) % order.size() : (index + order.size() - 1) % order.size();
  }
  focus_ = {order[next], false, true};
  input_.set_keyboard_used(true);
  scheduler_.request_repaint();
}

std::optional<FocusRing> KeyboardFocus::finish_pass() {
  const PointerState& pointer = input_.pointer();
  if (pointer.pressed[0] && !press_claimed_) focus_ = {};
  const auto drawn = focus_.id ? std::find_if(focusables_.begin(), focusables_.end(),
                                              [&](const Focusable& f) { return f.id == *focus_.id; })
                               : focusables_.end();
  if (focus_.id && drawn == focusables_.end()) {
    // Kept through one pass without its widget, for a list that redraws.
    if (focus_.missed_last_pass) {
      focus_ = {};
    } else {
      focus_.missed_last_pass = true;
      // Asks for the second pass that decides whether the focus goes.
      scheduler_.request_repaint();
    }
  } else if (focus_.id) {
    focus_.missed_last_pass = false;
  }
  focus_in_top_scope_ = drawn != focusables_.end() &&
                        (scopes_.empty() ? !drawn->scope.has_value() : drawn->scope == scopes_.back());
  std::optional<FocusRing> ring;
  if (drawn != focusables_.end() && drawn->ring && focus_visible())
    ring = FocusRing{drawn->layer, drawn->rect, drawn->clip, drawn->fill};
  // Runs after the ring is built, so the ring belongs to the focus this pass drew.
  move_focus_by_tab();
  return ring;
}

}  // namespace vakro::ui
