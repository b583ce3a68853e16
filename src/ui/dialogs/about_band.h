#pragma once
// The About page's animated band: a field of eight-pointed stars turning
// slowly, the launcher's mark (four rounded squares outlined, then filled)
// and a streak running along the base line. The geometry is pure; the
// painter draws one picture for the values it is handed. Window thread only.
#include <array>
#include <span>
#include <vector>

#include "ui/state/about_view.h"
#include "ui/toolkit/painter.h"

namespace vakro::ui::dialogs {

inline constexpr float kBandHeight = 150;

// One square of the mark, in the mark's 512-unit design square.
struct MarkSquare {
  Vec2 centre_units;
  Colour colour;
  float rotation = 0;  // radians, clockwise on screen
};
extern const std::array<MarkSquare, 4> kMarkSquares;
inline constexpr float kMarkScale = 0.31f;

// The square's closed outline in points, about the band's centre, from
// the start of its top-left arc and clockwise on screen.
[[nodiscard]] std::vector<Vec2> mark_square_outline(Vec2 band_centre, const MarkSquare& square);
// The open polyline along the first `fraction` of a closed outline's
// perimeter (its first point again at the end when the whole is asked).
[[nodiscard]] std::vector<Vec2> outline_prefix(std::span<const Vec2> closed, float fraction);
[[nodiscard]] float polyline_length(std::span<const Vec2> points);

// Stars reach this many steps from the centre each way, enough to fill the band turned any way.
[[nodiscard]] int star_range(Vec2 band_size);
[[nodiscard]] std::array<Vec2, 16> star_points(Vec2 centre, float angle);
// The streak's left end: it enters from off the left edge and leaves at the right.
[[nodiscard]] float streak_x0(float left, float width, float phase);

void paint_about_band(const Painter& painter, const Rect& band, const state::BandValues& values, bool dark,
                      Colour weak_text);

}  // namespace vakro::ui::dialogs
