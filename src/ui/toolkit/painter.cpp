#include "ui/toolkit/painter.h"

#include <cmath>
#include <numbers>

namespace vakro::ui {
namespace {

ImVec2 im(Vec2 v) {
  return {v.x, v.y};
}

class Clip {
 public:
  Clip(ImDrawList& list, const Rect& clip) : list_(list) {
    list_.PushClipRect(im(clip.min), im(clip.max), true);
  }
  ~Clip() { list_.PopClipRect(); }
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;

 private:
  ImDrawList& list_;
};

}  // namespace

ImDrawList& Painter::list() const {
  return context_->layer_draw_list(layer_);
}

Vec2 Painter::round_to_pixel(Vec2 point) const {
  const float ppp = context_->pixels_per_point();
  return {std::round(point.x * ppp) / ppp, std::round(point.y * ppp) / ppp};
}

void Painter::rect_filled(const Rect& rect, float rounding, Colour fill) const {
  if (fill.a == 0 || !rect.is_positive()) return;
  ImDrawList& l = list();
  const Clip clip(l, clip_);
  l.AddRectFilled(im(rect.min), im(rect.max), colour_to_imgui(fill), rounding);
}

void Painter::rect_stroke(const Rect& rect, float rounding, const Stroke& stroke) const {
  if (stroke.width <= 0 || stroke.colour.a == 0) return;
  // ImGui's anti-aliased line reaches half a pixel past its width.
  const Rect path = rect.shrink(stroke.width / 2 + 0.5f);
  if (path.width() < 0 || path.height() < 0) return;
  ImDrawList& l = list();
  const Clip clip(l, clip_);
  l.PathRect(im(path.min), im(path.max), std::max(0.0f, rounding - stroke.width / 2));
  l.PathStroke(colour_to_imgui(stroke.colour), ImDrawFlags_Closed, stroke.width);
}

void Painter::line_segment(Vec2 from, Vec2 to, const Stroke& stroke) const {
  if (stroke.width <= 0 || stroke.colour.a == 0) return;
  ImDrawList& l = list();
  const Clip clip(l, clip_);
  l.AddLine(im(from), im(to), colour_to_imgui(stroke.colour), stroke.width);
}

void Painter::image(ImTextureID texture, const Rect& rect, const Rect& uv, Colour tint) const {
  if (tint.a == 0 || !rect.is_positive()) return;
  ImDrawList& l = list();
  const Clip clip(l, clip_);
  l.AddImage(texture, im(rect.min), im(rect.max), im(uv.min), im(uv.max), colour_to_imgui(tint));
}

void Painter::text(Vec2 position, const TextBlock& block, Colour colour) const {
  if (colour.a == 0 || block.glyphs.empty()) return;
  ImDrawList& l = list();
  const Clip clip(l, clip_);
  const ImU32 col = colour_to_imgui(colour);
  const Vec2 origin = round_to_pixel(position);
  const float ppp = context_->pixels_per_point();
  for (const PlacedGlyph& glyph : block.glyphs) {
    if (!glyph.visible) continue;
    // Whole pixels across, so stems stay sharp; the quad keeps its width.
    const float x = std::round((origin.x + glyph.rect.min.x) * ppp) / ppp;
    const Vec2 min{x, origin.y + glyph.rect.min.y};
    const Vec2 max{x + glyph.rect.width(), origin.y + glyph.rect.max.y};
    l.PrimReserve(6, 4);
    l.PrimRectUV(im(min), im(max), glyph.uv_min, glyph.uv_max, col);
  }
}

void Painter::spinner(const Rect& rect, const Stroke& stroke) const {
  const float radius = std::min(rect.width(), rect.height()) / 2 - stroke.width;
  if (radius <= 0) return;
  const float start = static_cast<float>(std::fmod(context_->input_time(), 1.0) * 2 * std::numbers::pi);
  ImDrawList& l = list();
  const Clip clip(l, clip_);
  l.PathArcTo(im(rect.center()), radius, start, start + 1.5f * std::numbers::pi_v<float>, 24);
  l.PathStroke(colour_to_imgui(stroke.colour), ImDrawFlags_None, stroke.width);
  context_->request_repaint();
}

}  // namespace vakro::ui
