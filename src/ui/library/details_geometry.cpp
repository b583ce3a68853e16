/*
 * Computes sizes, positions and opacities for the drawer and its neighbours as pure functions of
 * their arguments, with clamps that keep small windows from giving negative sizes.
 */
#include "ui/library/details_geometry.h"

#include <algorithm>
#include <cmath>

namespace vakro::ui::library {
namespace {

constexpr float kTitleBarHeight = 48.0f;
constexpr float kFooterHeight = 34.0f;

}  // namespace

float drawer_width(float window_width) {
  // The window's width is applied last, so it beats the 440 minimum: 1000 gives 500, 800 gives
  // 440, 400 gives 400.
  return std::min(std::clamp(0.5f * window_width, 440.0f, 680.0f), window_width);
}

DrawerPlace drawer_place(const Rect& screen, float p) {
  const float width = screen.width();
  const float top = std::min(screen.max.y, screen.min.y + kTitleBarHeight);
  // In a window too short for both bars the height becomes 0.
  const float height = std::max(screen.max.y - kFooterHeight, top) - top;
  const float w = drawer_width(width);
  // At 0 the drawer lies just past the right edge; at 1 it is fully in.
  const float x = screen.max.x - p * w;
  return {Rect::from_min_size({screen.min.x, top}, {width, height}),
          Rect::from_min_size({x, top}, {w, height})};
}

std::uint8_t scrim_alpha(float p, bool dark) {
  const float alpha = std::round(std::clamp(p, 0.0f, 1.0f) * (dark ? 170.0f : 105.0f));
  return static_cast<std::uint8_t>(std::clamp(alpha, 0.0f, 255.0f));
}

std::uint8_t shadow_alpha(bool dark) {
  return dark ? 140 : 36;
}

Rect lightbox_box(const Rect& screen) {
  // A 1920 by 1080 screen allows min(1696, 1420.8), capped to 1400, so 875 high.
  const float width =
      std::clamp(std::min(screen.width() - 224.0f, (screen.height() - 192.0f) / 0.625f), 1.0f, 1400.0f);
  const Vec2 size{width, 0.625f * width};
  const Vec2 centre = screen.center();
  return Rect::from_min_size({centre.x - size.x / 2, centre.y - size.y / 2}, size);
}

float thumbnail_width(float width, std::size_t n, float spacing) {
  if (n == 0) return 1.0f;
  const float count = static_cast<float>(n);
  // Five in 632 points: (632 - 32) / 5 = 120.
  return std::max(std::floor((width - spacing * (count - 1)) / count), 1.0f);
}

Rect fit_picture(Vec2 image_size, const Rect& box) {
  // Avoids dividing by zero.
  if (image_size.x <= 0 || image_size.y <= 0) return box;
  const float scale = std::min(box.width() / image_size.x, box.height() / image_size.y);
  const Vec2 size{image_size.x * scale, image_size.y * scale};
  const Vec2 centre = box.center();
  return Rect::from_min_size({centre.x - size.x / 2, centre.y - size.y / 2}, size);
}

float add_repository_column_width(float window_width) {
  return std::min(std::max(window_width - 80.0f, 100.0f), 510.0f);
}

}  // namespace vakro::ui::library
