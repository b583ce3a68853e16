#pragma once
// A whole number edited by dragging or typing: a framed box showing the
// value that a horizontal drag changes by a quarter per point, and that a
// click, Enter or Space turns into a text field for digits (its hint the
// value). Enter or moving the focus away stores what was typed, clamped to
// the limits; text that is not a whole number stores nothing. The value
// shown and the drag's start are clamped too, so a value from outside the
// limits never leaks back. Window thread only.
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/toolkit/ui.h"

namespace vakro::ui {

inline constexpr double kDragPerPoint = 0.25;

// `label` names the field (its id and accessibility label); `changed` says
// the value changed this pass.
Response integer_drag_field(Ui& ui, std::uint16_t& value, std::uint16_t lo, std::uint16_t hi,
                            std::string_view label, float width = 56);

// ---- the pure parts ----

// Digits only (surrounding blanks allowed), any length, within lo..hi;
// none for anything else, a sign included.
[[nodiscard]] std::optional<std::uint64_t> parse_clamped_integer(std::string_view text, std::uint64_t lo,
                                                                 std::uint64_t hi);
// `start` clamped, plus `points` × kDragPerPoint cut toward zero, clamped.
[[nodiscard]] std::uint64_t dragged_integer(std::uint64_t start, double points, std::uint64_t lo,
                                            std::uint64_t hi);

}  // namespace vakro::ui
