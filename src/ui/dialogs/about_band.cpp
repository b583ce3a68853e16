/*
 * Turns one set of band values into shapes, painted back to front: star field, mark squares, base
 * line, streak. The geometry functions return points or positions and touch no painter;
 * paint_about_band strokes or fills what they give. Nothing is kept between calls, so the motion
 * comes wholly from the angle, fill, outline, fade and phase handed in.
 */
#include "ui/dialogs/about_band.h"

#include <cmath>
#include <numbers>

#include "ui/widgets/area.h"

namespace vakro::ui::dialogs {
namespace {

constexpr float kMarkCentreUnits = 256;
// Design units, multiplied by kMarkScale before drawing: a side of 150 becomes 46.5 points.
constexpr float kSquareSideUnits = 150;
constexpr float kCornerRadiusUnits = 38;
constexpr float kStarStep = 96;
constexpr float kStarOuter = 48;
constexpr float kStarInner = 24;
constexpr float kStarStroke = 0.7f;
constexpr float kOutlineStroke = 1.5f;
constexpr float kStreakStroke = 1.2f;
constexpr float kStreakRun = 180;
constexpr int kStreakSegments = 30;
constexpr float kStreakSegment = 3;
constexpr Colour kStreakColour = Colour::opaque(79, 70, 229);

// Since y grows downward, a positive angle turns clockwise on screen: a quarter turn takes (1, 0)
// to (0, 1), which lies below.
Vec2 rotated(Vec2 offset, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return {offset.x * c - offset.y * s, offset.x * s + offset.y * c};
}

float distance(Vec2 a, Vec2 b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

}  // namespace

const std::array<MarkSquare, 4> kMarkSquares{{
    {{167, 185}, Colour::opaque(79, 70, 229), 0},
    {{167, 363}, Colour::opaque(13, 148, 136), 0},
    {{345, 363}, Colour::opaque(245, 158, 11), 0},
    {{357, 149}, Colour::opaque(236, 41, 56), 0.314159f},
}};

std::vector<Vec2> mark_square_outline(Vec2 band_centre, const MarkSquare& square) {
  // Places are taken relative to the design square's middle: (167, 185) is (-89, -71) from it, so
  // that square's centre lands 27.59 left of and 22.01 above the band's centre.
  const Vec2 centre =
      band_centre + (square.centre_units - Vec2{kMarkCentreUnits, kMarkCentreUnits}) * kMarkScale;
  const float half = kSquareSideUnits * kMarkScale / 2;
  const Rect rect{{centre.x - half, centre.y - half}, {centre.x + half, centre.y + half}};
  std::vector<Vec2> outline = rounded_outline(rect, Rounding::same(kCornerRadiusUnits * kMarkScale));
  if (square.rotation != 0) {
    for (Vec2& point : outline) point = centre + rotated(point - centre, square.rotation);
  }
  return outline;
}

float polyline_length(std::span<const Vec2> points) {
  float length = 0;
  for (std::size_t i = 1; i < points.size(); ++i) length += distance(points[i - 1], points[i]);
  return length;
}

std::vector<Vec2> outline_prefix(std::span<const Vec2> closed, float fraction) {
  std::vector<Vec2> out;
  // Written as a negated comparison so that a NaN fraction also gives an empty result.
  if (closed.size() < 2 || !(fraction > 0)) return out;
  std::vector<Vec2> loop(closed.begin(), closed.end());
  // Repeats the first point so that the closing edge counts towards the perimeter and can be
  // walked like the others.
  loop.push_back(closed.front());
  if (fraction >= 1) return loop;
  // `left` is the length still to draw. For a square of side 10 and a fraction of 0.375 it starts
  // at 15: the first edge uses 10, and the second is cut at a share of 0.5.
  float left = polyline_length(loop) * fraction;
  out.push_back(loop.front());
  for (std::size_t i = 1; i < loop.size(); ++i) {
    const float step = distance(loop[i - 1], loop[i]);
    if (step >= left) {
      const float share = step > 0 ? left / step : 0;
      out.push_back(loop[i - 1] + (loop[i] - loop[i - 1]) * share);
      break;
    }
    left -= step;
    out.push_back(loop[i]);
  }
  return out;
}

// The whole diagonal is used although a turned grid only has to reach half of it from the centre.
// A 600 by 150 band has a diagonal of about 618, which gives 7 steps.
int star_range(Vec2 band_size) {
  return static_cast<int>(std::ceil(std::hypot(band_size.x, band_size.y) / kStarStep));
}

std::array<Vec2, 16> star_points(Vec2 centre, float angle) {
  std::array<Vec2, 16> points;
  for (std::size_t k = 0; k < points.size(); ++k) {
    // Point 0 is straight up and the others follow a sixteenth of a turn apart; even ones are tips
    // and odd ones notches, which makes eight tips.
    const float at =
        -std::numbers::pi_v<float> / 2 + static_cast<float>(k) * std::numbers::pi_v<float> / 8 + angle;
    const float radius = k % 2 == 0 ? kStarOuter : kStarInner;
    points[k] = {centre.x + radius * std::cos(at), centre.y + radius * std::sin(at)};
  }
  return points;
}

float streak_x0(float left, float width, float phase) {
  // For a band from 0 to 600, phase 0 gives -180 and phase 1 gives 600. The painted streak is 90
  // long, so it is out of sight at both ends.
  return left - kStreakRun + phase * (width + kStreakRun);
}

void paint_about_band(const Painter& painter, const Rect& band, const state::BandValues& values, bool dark,
                      Colour weak_text) {
  const Painter clipped = painter.with_clip_rect(band);
  if (!clipped.clip_rect().is_positive()) return;
  const Vec2 centre = band.center();

  // Once the fade brings the alpha to 0, the whole grid is skipped, and so is the base line below.
  const Colour star = scale_colour(weak_text, (dark ? 0.16 : 0.12) * values.fade);
  if (star.a != 0) {
    const int n = star_range(band.size());
    // Widened by a star's outer radius, so a star centred just outside the band still shows the
    // tips that reach in.
    const Rect reach = band.expand(kStarOuter);
    for (int i = -n; i <= n; ++i) {
      for (int j = -n; j <= n; ++j) {
        // The grid turns by the same angle as its stars, so the field moves as one rigid pattern
        // about the band's centre.
        const Vec2 at =
            centre +
            rotated({kStarStep * static_cast<float>(i), kStarStep * static_cast<float>(j)}, values.angle);
        if (!reach.contains(at)) continue;  // wholly outside the band: nothing of it shows
        const std::array<Vec2, 16> points = star_points(at, values.angle);
        clipped.path(points, true, {kStarStroke, star});
      }
    }
  }

  for (std::size_t i = 0; i < kMarkSquares.size(); ++i) {
    const MarkSquare& square = kMarkSquares[i];
    const std::vector<Vec2> outline = mark_square_outline(centre, square);
    // The fill goes down first, so the outline's stroke stays visible on top of it.
    if (values.fill[i] > 0)
      clipped.convex_polygon(outline, scale_colour(square.colour, values.fill[i] * (dark ? 0.86 : 0.94)));
    if (values.outline[i] > 0) {
      const Stroke stroke{kOutlineStroke, scale_colour(square.colour, dark ? 0.95 : 0.90)};
      // A complete outline is stroked as a closed path; a partial one must stay open, or a line
      // would join its moving end to the start.
      if (values.outline[i] >= 1) {
        clipped.path(outline, true, stroke);
      } else {
        clipped.path(outline_prefix(outline, values.outline[i]), false, stroke);
      }
    }
  }

  // One point above the bottom edge, so that half of the widest stroke, 0.6, still fits inside the
  // clip.
  const float base = band.max.y - 1;
  if (star.a != 0) clipped.line_segment({band.min.x, base}, {band.max.x, base}, {kStarStroke, star});
  const float x0 = streak_x0(band.min.x, band.width(), values.phase);
  for (int k = 0; k < kStreakSegments; ++k) {
    const double share = static_cast<double>(k) / kStreakSegments;
    // The squared share makes a faint tail behind a bright head: segment 0 gets 0 and is skipped,
    // 15 gets a quarter and 29 about 0.93 of the full strength.
    const Colour colour = scale_colour(kStreakColour, share * share * values.fade * (dark ? 0.8 : 0.6));
    if (colour.a == 0) continue;
    const float from = x0 + kStreakSegment * static_cast<float>(k);
    clipped.line_segment({from, base}, {from + kStreakSegment, base}, {kStreakStroke, colour});
  }
}

}  // namespace vakro::ui::dialogs
