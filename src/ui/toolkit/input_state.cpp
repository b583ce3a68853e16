/*
 * Folds one pass's input events into the pointer, key, text and wheel state that widgets then
 * read. The pass starts with begin_pass, which replays the events in order and derives presses,
 * clicks and drags by comparing the outcome with what the last pass left. The key methods then
 * share one list of presses and mark entries as taken or reserved, so the order in which widgets
 * ask decides who gets a key.
 */
#include "ui/toolkit/input_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vakro::ui {
namespace {

bool same_modifiers(const Modifiers& a, const Modifiers& b) {
  return a.ctrl == b.ctrl && a.shift == b.shift && a.alt == b.alt;
}

float distance(Vec2 a, Vec2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

void InputState::begin_pass(const std::vector<InputEvent>& events, double time, float line_height,
                            float page_height) {
  bool was_down[3];
  std::copy(std::begin(pointer_.down), std::end(pointer_.down), was_down);
  const std::optional<Vec2> was_at = pointer_.position;
  pointer_.scroll_delta = {};
  keys_.clear();
  text_.clear();
  for (const InputEvent& event : events) {
    if (const auto* moved = std::get_if<PointerMoved>(&event)) {
      pointer_.position = moved->position;
    } else if (const auto* button = std::get_if<PointerButtonEvent>(&event)) {
      pointer_.position = button->position;
      // The enum's values 0 to 2 index the three-element arrays; a further button needs those and
      // the loop below to grow.
      pointer_.down[static_cast<int>(button->button)] = button->pressed;
      modifiers_ = button->modifiers;
    } else if (std::holds_alternative<PointerGone>(event)) {
      pointer_.position.reset();
    } else if (const auto* wheel = std::get_if<MouseWheel>(&event)) {
      // With a line height of 20, a delta of 3 lines scrolls 60 points.
      const float scale = wheel->unit == WheelUnit::Point  ? 1.0f
                          : wheel->unit == WheelUnit::Line ? line_height
                                                           : page_height;
      pointer_.scroll_delta = pointer_.scroll_delta + wheel->delta * scale;
      modifiers_ = wheel->modifiers;
    } else if (const auto* key = std::get_if<KeyEvent>(&event)) {
      modifiers_ = key->modifiers;
      if (key->pressed) {
        keys_.push_back({key->key, key->modifiers, key->repeat, false, std::nullopt});
        keyboard_used_ = true;
      }
    } else if (const auto* typed = std::get_if<TextEvent>(&event)) {
      text_ += typed->text;
    }
  }
  for (int i = 0; i < 3; ++i) {
    pointer_.pressed[i] = pointer_.down[i] && !was_down[i];
    pointer_.released[i] = !pointer_.down[i] && was_down[i];
  }
  // Zero when the pointer has just appeared or gone, so its return causes no jump.
  pointer_.delta = pointer_.position && was_at ? *pointer_.position - *was_at : Vec2{};
  scroll_left_ = pointer_.scroll_delta;

  constexpr int kPrimary = static_cast<int>(PointerButton::Primary);
  if (pointer_.pressed[kPrimary] && pointer_.position) {
    // Each press is compared with the one before, not the first: presses in place at 1.0, 1.3 and
    // 1.6 seconds count 1, 2, 3.
    const bool again = time - last_press_time_ <= kMultiClickSeconds && last_press_position_ &&
                       distance(*last_press_position_, *pointer_.position) <= kClickSlop;
    click_count_ = again ? click_count_ + 1 : 1;
    last_press_time_ = time;
    last_press_position_ = pointer_.position;
    press_origin_ = pointer_.position;
    moved_since_press_ = false;
    keyboard_used_ = false;
  }
  const bool moved_before = moved_since_press_;
  // Measured from the origin, so slow moves add up: four passes of 2 points in a line make 8, past
  // the slop of 6.
  if (press_origin_ && pointer_.position && distance(*press_origin_, *pointer_.position) > kClickSlop) {
    moved_since_press_ = true;
    last_press_position_.reset();  // a drag ends any multiple click
  }
  drag_began_ = moved_since_press_ && !moved_before && pointer_.down[kPrimary];
  // The origin outlives the pass of the release, so widgets can still match the two. Kept longer,
  // it would turn plain hovering into a drag that breaks a double click.
  if (!pointer_.down[kPrimary] && !pointer_.released[kPrimary]) press_origin_.reset();
}

bool InputState::key_pressed(int key, Modifiers modifiers) const {
  return std::any_of(keys_.begin(), keys_.end(), [&](const KeyPress& press) {
    return press.key == key && !press.consumed && !press.reserved_for &&
           same_modifiers(press.modifiers, modifiers);
  });
}

bool InputState::consume_key(int key, Modifiers modifiers) {
  for (KeyPress& press : keys_) {
    if (press.key == key && !press.consumed && !press.reserved_for &&
        same_modifiers(press.modifiers, modifiers)) {
      // One press per call: a key pressed twice in a pass can be taken twice.
      press.consumed = true;
      return true;
    }
  }
  return false;
}

bool InputState::consume_shortcut(int key, Modifiers modifiers) {
  bool fresh = false;
  for (KeyPress& press : keys_) {
    if (press.key == key && !press.consumed && !press.reserved_for &&
        same_modifiers(press.modifiers, modifiers)) {
      press.consumed = true;
      fresh = fresh || !press.repeat;
    }
  }
  return fresh;
}

bool InputState::consume_reserved_key(int key, std::uint64_t owner, std::optional<Modifiers> modifiers) {
  for (KeyPress& press : keys_) {
    if (press.key == key && !press.consumed && press.reserved_for == owner &&
        (!modifiers || same_modifiers(press.modifiers, *modifiers))) {
      press.consumed = true;
      return true;
    }
  }
  return false;
}

// A later call replaces the earlier owner. Reserved presses are hidden from the unreserved
// methods, so reserve before widgets ask.
void InputState::reserve_key(int key, std::uint64_t owner) {
  for (KeyPress& press : keys_) {
    if (press.key == key && !press.consumed) press.reserved_for = owner;
  }
}

Vec2 InputState::take_scroll() {
  // Later callers get zero, while the pointer's scroll_delta keeps the full amount.
  return std::exchange(scroll_left_, Vec2{});
}

}  // namespace vakro::ui
