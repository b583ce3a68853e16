#pragma once
// One pass's input as widgets read it: the pointer with its presses,
// releases, click count and drag, the wheel in points, the keys pressed and
// the text typed. A key, the wheel or the text taken by one widget reaches
// no other in the pass. Window thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/toolkit/geometry.h"
#include "ui/toolkit/input.h"

namespace vakro::ui {

// The pass's pointer, as widgets read it.
struct PointerState {
  std::optional<Vec2> position;
  bool down[3] = {false, false, false};
  bool pressed[3] = {false, false, false};   // went down this pass
  bool released[3] = {false, false, false};  // went up this pass
  Vec2 scroll_delta;                         // points
  Vec2 delta;                                // moved since the last pass
};

struct KeyPress {
  int key = 0;
  Modifiers modifiers;
  bool repeat = false;
  bool consumed = false;
  // Esc while a modal or popup is open belongs to the topmost one.
  std::optional<std::uint64_t> reserved_for;
};

class InputState {
 public:
  // Points a pointer may move between press and release and still click.
  static constexpr float kClickSlop = 6.0f;
  // Seconds between presses that count as one multiple click.
  static constexpr double kMultiClickSeconds = 0.4;

  void begin_pass(const std::vector<InputEvent>& events, double time, float line_height, float page_height);

  const PointerState& pointer() const { return pointer_; }
  const Modifiers& modifiers() const { return modifiers_; }
  // 1 for a single press, 2 for the second of a double click, and so on.
  int click_count() const { return click_count_; }
  std::optional<Vec2> press_origin() const { return press_origin_; }
  // The pointer left the click slop since the primary button went down.
  bool moved_since_press() const { return moved_since_press_; }
  // It left the slop in this pass, with the button still down.
  bool drag_began() const { return drag_began_; }
  // A key was pressed since the last pointer press.
  bool keyboard_used() const { return keyboard_used_; }
  void set_keyboard_used(bool used) { keyboard_used_ = used; }

  // Whether `key` with exactly these modifiers (Super aside) was pressed
  // this pass and not taken; taking it hides it from everything after.
  [[nodiscard]] bool key_pressed(int key, Modifiers modifiers = {}) const;
  [[nodiscard]] bool consume_key(int key, Modifiers modifiers = {});
  // Takes every press of `key` this pass, auto-repeats included; true when
  // one was a fresh press, so a held shortcut acts once.
  [[nodiscard]] bool consume_shortcut(int key, Modifiers modifiers);
  // The same for Esc reserved for `owner`; with `modifiers`, only a press
  // with exactly those.
  [[nodiscard]] bool consume_reserved_key(int key, std::uint64_t owner,
                                          std::optional<Modifiers> modifiers = std::nullopt);
  void reserve_key(int key, std::uint64_t owner);
  std::vector<KeyPress>& key_presses() { return keys_; }

  // The text typed this pass, taken once.
  [[nodiscard]] std::string take_text() { return std::exchange(text_, {}); }
  const std::string& text() const { return text_; }

  // The wheel, taken by the innermost scroll area under the pointer.
  [[nodiscard]] Vec2 take_scroll();

 private:
  PointerState pointer_;
  Modifiers modifiers_;
  std::vector<KeyPress> keys_;
  std::string text_;
  Vec2 scroll_left_;
  std::optional<Vec2> press_origin_;
  double last_press_time_ = -1e9;
  std::optional<Vec2> last_press_position_;
  int click_count_ = 0;
  bool moved_since_press_ = false;
  bool drag_began_ = false;
  bool keyboard_used_ = false;
};

}  // namespace vakro::ui
