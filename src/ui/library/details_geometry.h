#pragma once
// Where the details drawer, its scrim, the lightbox and the add-repository
// column go for a window size, without drawing.
#include <cstddef>
#include <cstdint>

#include "ui/toolkit/geometry.h"

namespace vakro::ui::library {

// Half the window, kept within 440..680 and never wider than the window.
[[nodiscard]] float drawer_width(float window_width);

struct DrawerPlace {
  Rect scrim;   // under the title bar, above the footer, the whole width
  Rect drawer;  // slid in from the right by `p` of its width
};
[[nodiscard]] DrawerPlace drawer_place(const Rect& screen, float p);

[[nodiscard]] std::uint8_t scrim_alpha(float p, bool dark);
[[nodiscard]] std::uint8_t shadow_alpha(bool dark);

// The picture's box, centred, 16:10, at most 1400 wide, at least 1.
[[nodiscard]] Rect lightbox_box(const Rect& screen);
[[nodiscard]] float thumbnail_width(float width, std::size_t n, float spacing = 8.0f);
// The largest rectangle of the image's aspect inside `box`, centred.
[[nodiscard]] Rect fit_picture(Vec2 image_size, const Rect& box);
[[nodiscard]] float add_repository_column_width(float window_width);

}  // namespace vakro::ui::library
