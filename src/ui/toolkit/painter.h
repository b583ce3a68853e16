#pragma once
// Paints into one layer, clipped to a rectangle: fills and strokes that lie
// inside their rectangle (each corner rounded on its own), soft shadows,
// lines, circles, paths, tinted images, text blocks and a spinner.
// Colours are premultiplied; the painter converts them for ImGui.
#include <span>
#include <vector>

#include <imgui.h>

#include "ui/toolkit/colour.h"
#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/text_layout.h"
#include "ui/toolkit/theme.h"

namespace vakro::ui {

// The radius of each corner, in points.
struct Rounding {
  float nw = 0;
  float ne = 0;
  float sw = 0;
  float se = 0;
  static constexpr Rounding same(float radius) { return {radius, radius, radius, radius}; }
  bool operator==(const Rounding&) const = default;
};

// The outline of `rect` with its corners rounded, clockwise from the top
// left; each radius is kept within half the shorter side.
[[nodiscard]] std::vector<Vec2> rounded_outline(const Rect& rect, const Rounding& rounding);

class Painter {
 public:
  Painter(GuiContext& context, LayerId layer, Rect clip) : context_(&context), layer_(layer), clip_(clip) {}

  GuiContext& context() const { return *context_; }
  const LayerId& layer() const { return layer_; }
  const Rect& clip_rect() const { return clip_; }
  // The same layer, clipped to the part of `rect` inside this clip.
  Painter with_clip_rect(const Rect& rect) const { return {*context_, layer_, clip_.intersect(rect)}; }

  void rect_filled(const Rect& rect, float rounding, Colour fill) const;
  // The stroke's whole width lies inside `rect`.
  void rect_stroke(const Rect& rect, float rounding, const Stroke& stroke) const;
  void rect_filled(const Rect& rect, const Rounding& rounding, Colour fill) const;
  void rect_stroke(const Rect& rect, const Rounding& rounding, const Stroke& stroke) const;
  // The shape moved by the offset, grown by the spread, its edge fading out
  // over the blur.
  void shadow(const Rect& rect, const Rounding& rounding, const Shadow& shadow) const;
  void line_segment(Vec2 from, Vec2 to, const Stroke& stroke) const;
  void circle_filled(Vec2 centre, float radius, Colour fill) const;
  // The stroke lies inside the radius.
  void circle_stroke(Vec2 centre, float radius, const Stroke& stroke) const;
  void path(std::span<const Vec2> points, bool closed, const Stroke& stroke) const;
  void convex_polygon(std::span<const Vec2> points, Colour fill) const;
  void image(ImTextureID texture, const Rect& rect, const Rect& uv, Colour tint) const;
  // The block's top left at `position`, snapped to whole physical pixels;
  // nothing while its glyphs are coming.
  void text(Vec2 position, const TextBlock& block, Colour colour) const;
  // Three quarters of a circle turning once a second; asks for the next pass.
  void spinner(const Rect& rect, const Stroke& stroke) const;
  // Snaps a position to the physical pixel grid.
  Vec2 round_to_pixel(Vec2 point) const;

 private:
  ImDrawList& list() const;

  GuiContext* context_;
  LayerId layer_;
  Rect clip_;
};

}  // namespace vakro::ui
