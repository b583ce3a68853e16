/*
 * Small value types for layout arithmetic, whose operations return new values and leave their
 * operands alone. A Rect keeps two corners that nothing puts in order, so intersecting or
 * shrinking can leave max below min. is_positive() is false for such a result, and for zero width
 * or height.
 */
#pragma once
// Points and rectangles in logical points (a point is pixels_per_point
// physical pixels).
#include <algorithm>
#include <cmath>

namespace vakro::ui {

struct Vec2 {
  float x = 0;
  float y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  bool operator==(const Vec2&) const = default;
};

struct Rect {
  Vec2 min;
  Vec2 max;

  static Rect from_min_size(Vec2 min, Vec2 size) { return {min, min + size}; }
  // Inside out, so unite() with a rectangle gives that rectangle back: a start for gathering
  // bounds.
  static Rect nothing() { return {{INFINITY, INFINITY}, {-INFINITY, -INFINITY}}; }
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  Vec2 size() const { return {width(), height()}; }
  Vec2 center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
  bool is_positive() const { return max.x > min.x && max.y > min.y; }
  // The max edges are outside, so a point on the edge two neighbours share is in only one of them.
  bool contains(Vec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
  bool contains(const Rect& r) const {
    return r.min.x >= min.x && r.min.y >= min.y && r.max.x <= max.x && r.max.y <= max.y;
  }
  // Spans 0 to 10 and 20 to 30 give 20 to 10, a width of -10.
  Rect intersect(const Rect& r) const {
    return {{std::max(min.x, r.min.x), std::max(min.y, r.min.y)},
            {std::min(max.x, r.max.x), std::min(max.y, r.max.y)}};
  }
  Rect unite(const Rect& r) const {
    return {{std::min(min.x, r.min.x), std::min(min.y, r.min.y)},
            {std::max(max.x, r.max.x), std::max(max.y, r.max.y)}};
  }
  Rect shrink(float amount) const {
    return {{min.x + amount, min.y + amount}, {max.x - amount, max.y - amount}};
  }
  Rect expand(float amount) const { return shrink(-amount); }
  // Shrunk, but never past its centre: a tiny rectangle stays a point.
  Rect shrink_within(float amount) const {
    // Width 6 shrunk by 5 moves each side by 3, which leaves width 0.
    const float x = std::min(amount, std::max(0.0f, width() / 2));
    const float y = std::min(amount, std::max(0.0f, height() / 2));
    return {{min.x + x, min.y + y}, {max.x - x, max.y - y}};
  }
  Rect translate(Vec2 by) const { return {min + by, max + by}; }
  bool operator==(const Rect&) const = default;
};

}  // namespace vakro::ui
