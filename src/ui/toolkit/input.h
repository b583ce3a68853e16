#pragma once
// The toolkit's own input events (Dear ImGui 1.86 has no event queue): the
// window host, or a test, queues them; the GUI context hands them to the
// raw-input hook, then to ImGui, a pass at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/toolkit/geometry.h"

namespace vakro::ui {

struct Modifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  bool operator==(const Modifiers&) const = default;
};

enum class PointerButton : std::uint8_t { Primary = 0, Secondary = 1, Middle = 2 };
enum class WheelUnit : std::uint8_t { Point, Line, Page };
enum class WheelPhase : std::uint8_t { Start, Moving, End };

struct PointerMoved {
  Vec2 position;
  bool operator==(const PointerMoved&) const = default;
};
struct PointerButtonEvent {
  Vec2 position;
  PointerButton button = PointerButton::Primary;
  bool pressed = false;
  Modifiers modifiers;
  bool operator==(const PointerButtonEvent&) const = default;
};
struct PointerGone {
  bool operator==(const PointerGone&) const = default;
};
struct MouseWheel {
  WheelUnit unit = WheelUnit::Line;
  Vec2 delta;
  WheelPhase phase = WheelPhase::Moving;
  Modifiers modifiers;
  bool operator==(const MouseWheel&) const = default;
};
// Key codes, GLFW's numbers, which the host passes through.
namespace keys {
inline constexpr int kSpace = 32;
inline constexpr int kA = 65;
inline constexpr int kC = 67;
inline constexpr int kF = 70;
inline constexpr int kR = 82;
inline constexpr int kV = 86;
inline constexpr int kX = 88;
inline constexpr int kEscape = 256;
inline constexpr int kEnter = 257;
inline constexpr int kTab = 258;
inline constexpr int kBackspace = 259;
inline constexpr int kDelete = 261;
inline constexpr int kRight = 262;
inline constexpr int kLeft = 263;
inline constexpr int kDown = 264;
inline constexpr int kUp = 265;
inline constexpr int kPageUp = 266;
inline constexpr int kPageDown = 267;
inline constexpr int kHome = 268;
inline constexpr int kEnd = 269;
inline constexpr int kKeypadEnter = 335;
}  // namespace keys

// A key by its GLFW key code.
struct KeyEvent {
  int key = 0;
  bool pressed = false;
  bool repeat = false;
  Modifiers modifiers;
  bool operator==(const KeyEvent&) const = default;
};
struct TextEvent {
  std::string text;
  bool operator==(const TextEvent&) const = default;
};
struct FocusEvent {
  bool focused = false;
  bool operator==(const FocusEvent&) const = default;
};
// The user asked to close the window (its close button or the system).
struct CloseRequested {
  bool operator==(const CloseRequested&) const = default;
};

using InputEvent = std::variant<PointerMoved, PointerButtonEvent, PointerGone, MouseWheel, KeyEvent,
                                TextEvent, FocusEvent, CloseRequested>;

// One pass's raw input, as the raw-input hook sees and may rewrite it.
struct RawInput {
  std::vector<InputEvent> events;
  std::optional<Rect> screen_rect;  // when the host knows it
  double time = 0;                  // seconds since the context began
  float pixels_per_point = 1.0f;
};

}  // namespace vakro::ui
