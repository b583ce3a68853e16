/*
 * Turns shapes, shadows, pictures and laid-out text, given in points, into primitives on the ImGui
 * draw list of the painter's layer. A method that writes to the list first returns if its input
 * would leave nothing to draw, then holds a Clip while it writes. Rectangles with a radius for
 * each corner become an outline from rounded_outline, which convex_polygon fills or path strokes.
 * The methods are const but still change the shared context: its draw lists, its record of painted
 * text and its repaint requests.
 */
#include "ui/toolkit/painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vakro::ui {
namespace {

ImVec2 im(Vec2 v) {
  return {v.x, v.y};
}

// The renderer's scissor keeps only whole pixels and drops one that the
// clip covers in part, so a 1 px stroke along a clip edge that falls
// between pixels would vanish: such a pixel is kept instead.
Rect whole_pixels(const Rect& clip, float pixels_per_point) {
  // An empty clip must stay empty: rounded outwards, one of no width at 10.5 pixels would open up
  // to a whole pixel. The scale is divided by below, so zero may not pass.
  if (!clip.is_positive() || pixels_per_point <= 0) return clip;
  // A hair's tolerance, so an edge on a pixel boundary stays where it is.
  constexpr float kHair = 1e-3f;
  // At 1.5 pixels per point, a clip from 1 to 3 points covers pixels 1.5 to 4.5 and becomes 1 to
  // 5, or 0.67 to 3.33 points.
  const auto down = [=](float v) { return std::floor(v * pixels_per_point + kHair) / pixels_per_point; };
  const auto up = [=](float v) { return std::ceil(v * pixels_per_point - kHair) / pixels_per_point; };
  return {{down(clip.min.x), down(clip.min.y)}, {up(clip.max.x), up(clip.max.y)}};
}

// Holds one clip rectangle on the list for the length of a scope. Copying is deleted because each
// copy would pop once more than was pushed.
class Clip {
 public:
  Clip(ImDrawList& list, const Rect& clip, float pixels_per_point) : list_(list) {
    const Rect kept = whole_pixels(clip, pixels_per_point);
    // The last argument intersects with the clip already on the list's stack, so drawing can't
    // reach outside an enclosing clip.
    list_.PushClipRect(im(kept.min), im(kept.max), true);
  }
  ~Clip() { list_.PopClipRect(); }
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;

 private:
  ImDrawList& list_;
};

constexpr int kCornerSegments = 8;

// Appends a quarter circle that starts at angle `from`, both ends included, so 9 points. As y
// grows downwards, increasing angles run clockwise on screen: centre (4, 4), radius 4 and from pi
// lead from (0, 4) to (4, 0).
void add_corner(std::vector<Vec2>& out, Vec2 centre, float radius, float from) {
  // A square corner is one point: repeated points give the anti-aliased
  // fill's inset no direction, so its triangles overlap along a diagonal
  // that shows through a translucent fill.
  if (radius <= 0) {
    out.push_back(centre);
    return;
  }
  for (int i = 0; i <= kCornerSegments; ++i) {
    const float angle = from + (std::numbers::pi_v<float> / 2) * static_cast<float>(i) / kCornerSegments;
    out.push_back({centre.x + std::cos(angle) * radius, centre.y + std::sin(angle) * radius});
  }
}

std::vector<ImVec2> to_imgui(std::span<const Vec2> points) {
  std::vector<ImVec2> out;
  out.reserve(points.size());
  for (const Vec2& p : points) out.push_back(im(p));
  return out;
}

// A negative `by` shrinks the radii, stopping at square: 2 by -3 gives 0. A positive one rounds
// square corners too.
Rounding grown(const Rounding& r, float by) {
  auto g = [by](float v) { return std::max(0.0f, v + by); };
  return {g(r.nw), g(r.ne), g(r.sw), g(r.se)};
}

}  // namespace

// The points run clockwise on screen from the north-west corner, 1 for a square corner and 9 for a
// round one. Radii are held to half the shorter side so that neighbouring corners can't cross: in
// a 20 by 10 rectangle, 8 becomes 5.
std::vector<Vec2> rounded_outline(const Rect& rect, const Rounding& rounding) {
  const float limit = std::max(0.0f, std::min(rect.width(), rect.height()) / 2);
  auto r = [limit](float v) { return std::clamp(v, 0.0f, limit); };
  constexpr float kPi = std::numbers::pi_v<float>;
  std::vector<Vec2> out;
  out.reserve(4 * (kCornerSegments + 1));
  const float nw = r(rounding.nw), ne = r(rounding.ne), se = r(rounding.se), sw = r(rounding.sw);
  add_corner(out, {rect.min.x + nw, rect.min.y + nw}, nw, kPi);
  add_corner(out, {rect.max.x - ne, rect.min.y + ne}, ne, 1.5f * kPi);
  add_corner(out, {rect.max.x - se, rect.max.y - se}, se, 0);
  add_corner(out, {rect.min.x + sw, rect.max.y - sw}, sw, 0.5f * kPi);
  return out;
}

ImDrawList& Painter::list() const {
  return context_->layers().draw_list(layer_);
}

Vec2 Painter::round_to_pixel(Vec2 point) const {
  const float ppp = context_->pixels_per_point();
  return {std::round(point.x * ppp) / ppp, std::round(point.y * ppp) / ppp};
}

void Painter::rect_filled(const Rect& rect, float rounding, Colour fill) const {
  if (fill.a == 0 || !rect.is_positive()) return;
  ImDrawList& l = list();
  // The clip needs a name: an unnamed temporary would be popped before the next line draws.
  const Clip clip(l, clip_, context_->pixels_per_point());
  l.AddRectFilled(im(rect.min), im(rect.max), colour_to_imgui(fill), rounding);
}

void Painter::rect_stroke(const Rect& rect, float rounding, const Stroke& stroke) const {
  if (stroke.width <= 0 || stroke.colour.a == 0) return;
  // ImGui's anti-aliased line fades to nothing one pixel past its solid
  // width; centred on a pixel centre, a whole-pixel stroke stays crisp
  // and inside the rectangle, where half a pixel further in it would
  // smear into two half-strength pixels.
  const Rect path = rect.shrink(stroke.width / 2);
  // Only a stroke wider than the rectangle gives a negative size. At exactly its width the path
  // shrinks to a line, which is still drawn.
  if (path.width() < 0 || path.height() < 0) return;
  ImDrawList& l = list();
  const Clip clip(l, clip_, context_->pixels_per_point());
  // The path runs along the middle of the stroke, so its radius is smaller by half the width:
  // rounding 6 with a stroke of 2 gives 5, and the outer edge keeps 6.
  l.PathRect(im(path.min), im(path.max), std::max(0.0f, rounding - stroke.width / 2));
  l.PathStroke(colour_to_imgui(stroke.colour), ImDrawFlags_Closed, stroke.width);
}

void Painter::rect_filled(const Rect& rect, const Rounding& rounding, Colour fill) const {
  if (fill.a == 0 || !rect.is_positive()) return;
  // Square: two triangles with edges on the rectangle itself.
  if (rounding == Rounding{}) return rect_filled(rect, 0.0f, fill);
  convex_polygon(rounded_outline(rect, rounding), fill);
}

void Painter::rect_stroke(const Rect& rect, const Rounding& rounding, const Stroke& stroke) const {
  if (stroke.width <= 0 || stroke.colour.a == 0) return;
  const Rect path_rect = rect.shrink(stroke.width / 2);
  if (path_rect.width() < 0 || path_rect.height() < 0) return;
  path(rounded_outline(path_rect, grown(rounding, -stroke.width / 2)), true, stroke);
}

// The blur straddles the edge of the moved and spread shape: a blur of 8 is solid up to 4 points
// inside it and fades to nothing 4 points outside.
void Painter::shadow(const Rect& rect, const Rounding& rounding, const Shadow& shadow) const {
  if (shadow.colour.a == 0 || !rect.is_positive()) return;
  const Rect shape = rect.translate(shadow.offset).expand(shadow.spread);
  if (!shape.is_positive()) return;
  const Rounding base = grown(rounding, shadow.spread);
  if (shadow.blur <= 0) {
    rect_filled(shape, base, shadow.colour);
    return;
  }
  const float half = shadow.blur / 2;
  const std::vector<Vec2> inner = rounded_outline(shape.shrink_within(half), grown(base, -half));
  const std::vector<Vec2> outer = rounded_outline(shape.expand(half), grown(base, half));
  ImDrawList& l = list();
  const Clip clip(l, clip_, context_->pixels_per_point());
  const ImU32 solid = colour_to_imgui(shadow.colour);
  // Same colour with zero alpha, so that blending across the ring changes only the opacity and not
  // the hue.
  const ImU32 clear = solid & ~IM_COL32_A_MASK;
  const std::vector<ImVec2> points = to_imgui(inner);
  l.AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), solid);
  // The fading ring: a strip of quads from the inner outline to the outer.
  const auto n = static_cast<int>(inner.size());
  // The atlas's white pixel leaves the vertex colours as they are.
  const ImVec2 uv = ImGui::GetIO().Fonts->TexUvWhitePixel;
  // Must match exactly what is written below: two vertices and two triangles for each step.
  l.PrimReserve(6 * n, 2 * n);
  // Read after PrimReserve, which may start a new vertex offset and reset the index, and before
  // PrimWriteVtx, which advances it.
  const auto base_index = static_cast<ImDrawIdx>(l._VtxCurrentIdx);
  for (int i = 0; i < n; ++i) {
    l.PrimWriteVtx(im(inner[static_cast<std::size_t>(i)]), uv, solid);
    l.PrimWriteVtx(im(outer[static_cast<std::size_t>(i)]), uv, clear);
  }
  for (int i = 0; i < n; ++i) {
    // The last step joins back to the first pair of vertices. Inner vertices have even offsets and
    // outer ones odd: step 0 writes triangles 0, 1, 3 and 0, 3, 2.
    const int j = (i + 1) % n;
    const auto a = static_cast<ImDrawIdx>(base_index + 2 * i);
    const auto b = static_cast<ImDrawIdx>(base_index + 2 * i + 1);
    const auto c = static_cast<ImDrawIdx>(base_index + 2 * j);
    const auto d = static_cast<ImDrawIdx>(base_index + 2 * j + 1);
    l.PrimWriteIdx(a);
    l.PrimWriteIdx(b);
    l.PrimWriteIdx(d);
    l.PrimWriteIdx(a);
    l.PrimWriteIdx(d);
    l.PrimWriteIdx(c);
  }
}

void Painter::circle_filled(Vec2 centre, float radius, Colour fill) const {
  if (fill.a == 0 || radius <= 0) return;
  ImDrawList& l = list();
  const Clip clip(l, clip_, context_->pixels_per_point());
  // Zero segments lets ImGui choose the number from the radius.
  l.AddCircleFilled(im(centre), radius, colour_to_imgui(fill), 0);
}

void Painter::circle_stroke(Vec2 centre, float radius, const Stroke& stroke) const {
  if (stroke.width <= 0 || stroke.colour.a == 0) return;
  // Radius 10 with a stroke of 2 gives a path radius of 8.5. A circle of radius 1 with that stroke
  // gives -0.5 and isn't drawn.
  const float path_radius = radius - stroke.width / 2 - 0.5f;
  if (path_radius <= 0) return;
  ImDrawList& l = list();
  const Clip clip(l, clip_, context_->pixels_per_point());
  l.AddCircle(im(centre), path_radius, colour_to_imgui(stroke.colour), 0, stroke.width);
}

void Painter::path(std::span<const Vec2> points, bool closed, const Stroke& stroke) const {
  if (points.size() < 2 || stroke.width <= 0 || stroke.colour.a == 0) return;
  ImDrawList& l = list();
  const Clip clip(l, clip_, context_->pixels_per_point());
  const std::vector<ImVec2> converted = to_imgui(points);
  l.AddPolyline(converted.data(), static_cast<int>(converted.size()), colour_to_imgui(stroke.colour),
                closed ? ImDrawFlags_Closed : ImDrawFlags_None, stroke.width);
}

// The points must form a convex outline in clockwise order on screen, as rounded_outline returns
// them, since ImGui places the anti-aliased fringe by the winding.
void Painter::convex_polygon(std::span<const Vec2> points, Colour fill) const {
  if (points.size() < 3 || fill.a == 0) return;
  ImDrawList& l = list();
  const Clip clip(l, clip_, context_->pixels_per_point());
  const std::vector<ImVec2> converted = to_imgui(points);
  l.AddConvexPolyFilled(converted.data(), static_cast<int>(converted.size()), colour_to_imgui(fill));
}

void Painter::line_segment(Vec2 from, Vec2 to, const Stroke& stroke) const {
  if (stroke.width <= 0 || stroke.colour.a == 0) return;
  ImDrawList& l = list();
  const Clip clip(l, clip_, context_->pixels_per_point());
  l.AddLine(im(from), im(to), colour_to_imgui(stroke.colour), stroke.width);
}

void Painter::image(ImTextureID texture, const Rect& rect, const Rect& uv, Colour tint) const {
  if (tint.a == 0 || !rect.is_positive()) return;
  ImDrawList& l = list();
  const Clip clip(l, clip_, context_->pixels_per_point());
  l.AddImage(texture, im(rect.min), im(rect.max), im(uv.min), im(uv.max), colour_to_imgui(tint));
}

// A block with glyphs_coming set is neither drawn nor recorded.
void Painter::text(Vec2 position, const TextBlock& block, Colour colour) const {
  if (colour.a == 0 || block.glyphs.empty() || block.glyphs_coming) return;
  ImDrawList& l = list();
  const Clip clip(l, clip_, context_->pixels_per_point());
  const ImU32 col = colour_to_imgui(colour);
  // Snaps the block as a whole. Offsets inside it can still be fractional, so each glyph's x is
  // rounded again below: at 2 pixels per point, 13.3 becomes 13.5. Its y offset is kept as laid
  // out.
  const Vec2 origin = round_to_pixel(position);
  const float ppp = context_->pixels_per_point();
  PaintedText painted;
  const bool recording = context_->pass_record().recording_painted_text();
  if (recording) painted.font = block.font;
  for (const PlacedGlyph& glyph : block.glyphs) {
    if (!glyph.visible) continue;
    // Whole pixels across, so stems stay sharp; the quad keeps its width.
    const float x = std::round((origin.x + glyph.rect.min.x) * ppp) / ppp;
    const Vec2 min{x, origin.y + glyph.rect.min.y};
    const Vec2 max{x + glyph.rect.width(), origin.y + glyph.rect.max.y};
    // Reserved for each glyph in turn, as skipped invisible ones must not leave reserved space
    // unwritten.
    l.PrimReserve(6, 4);
    l.PrimRectUV(im(min), im(max), glyph.uv_min, glyph.uv_max, col);
    if (recording) {
      // Characters, glyphs and baselines grow together, so one index serves all three.
      painted.characters.push_back(glyph.character);
      painted.glyphs.push_back({min, max});
      float row_top = 0;
      for (const Rect& row : block.rows) {
        // The last row that starts at or above the glyph's middle wins, which relies on rows
        // running from top to bottom. With rows at 0 and 20, a middle at 27 picks 20, and a block
        // baseline of 14 gives origin.y + 34.
        if (row.min.y <= glyph.rect.center().y) row_top = row.min.y;
      }
      painted.baselines.push_back(origin.y + row_top + block.baseline);
    }
  }
  if (recording) context_->pass_record().note_painted_text(std::move(painted));
}

void Painter::spinner(const Rect& rect, const Stroke& stroke) const {
  const float radius = std::min(rect.width(), rect.height()) / 2 - stroke.width;
  if (radius <= 0) return;
  // The remainder is taken in double before narrowing, so a large time doesn't make the angle
  // jerky. The arc makes one turn for each unit of input_time.
  const float start = static_cast<float>(std::fmod(context_->input_time(), 1.0) * 2 * std::numbers::pi);
  ImDrawList& l = list();
  const Clip clip(l, clip_, context_->pixels_per_point());
  l.PathArcTo(im(rect.center()), radius, start, start + 1.5f * std::numbers::pi_v<float>, 24);
  l.PathStroke(colour_to_imgui(stroke.colour), ImDrawFlags_None, stroke.width);
  // Each drawn frame asks for the next, which keeps the arc turning. A rectangle too small to draw
  // in returns earlier and asks for none.
  context_->request_repaint();
}

}  // namespace vakro::ui
