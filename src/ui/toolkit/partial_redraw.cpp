#include "ui/toolkit/partial_redraw.h"

#include <algorithm>
#include <cmath>

namespace vakro::ui {
namespace {

int framebuffer_height(const ImDrawData& data) {
  return static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
}

}  // namespace

PixelBox PixelBox::intersect(const PixelBox& other) const {
  return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1)};
}

PixelBox pixel_box(Rect rect, float pixels_per_point, int width, int height) {
  if (!(rect.is_positive() && pixels_per_point > 0)) return {};
  const auto edge = [pixels_per_point](float points, auto round, int limit) {
    const float pixels = round(points * pixels_per_point);
    if (!(pixels > 0)) return 0;  // NaN too
    return pixels >= static_cast<float>(limit) ? limit : static_cast<int>(pixels);
  };
  const auto down = [](float v) { return std::floor(v); };
  const auto up = [](float v) { return std::ceil(v); };
  return {edge(rect.min.x, down, width), edge(rect.min.y, down, height), edge(rect.max.x, up, width),
          edge(rect.max.y, up, height)};
}

// The back-end's own arithmetic, float for float (imgui_impl_opengl3.cpp,
// ImGui_ImplOpenGL3_RenderDrawData): its scissor is glScissor((int)min.x,
// (int)(fb_height - max.y), (int)(max.x - min.x), (int)(max.y - min.y)),
// rows counted from the bottom.
PixelBox renderer_scissor(const ImDrawData& data, const ImVec4& clip) {
  const ImVec2 off = data.DisplayPos;
  const ImVec2 scale = data.FramebufferScale;
  const int fb_height = framebuffer_height(data);
  const ImVec2 min((clip.x - off.x) * scale.x, (clip.y - off.y) * scale.y);
  const ImVec2 max((clip.z - off.x) * scale.x, (clip.w - off.y) * scale.y);
  if (max.x <= min.x || max.y <= min.y) return {};
  const int x = static_cast<int>(min.x);
  const int y = static_cast<int>(static_cast<float>(fb_height) - max.y);
  const int w = static_cast<int>(max.x - min.x);
  const int h = static_cast<int>(max.y - min.y);
  return {x, fb_height - (y + h), x + w, fb_height - y};
}

namespace {

// Keeps, in their order, the command's triangles that reach `reach`
// (points): the others cover no pixel of it, and the driver need not
// shade their corners or set them up.
void keep_triangles_within(ImDrawList& list, ImDrawCmd& command, const ImVec4& reach) {
  if (command.IdxOffset + command.ElemCount > static_cast<unsigned>(list.IdxBuffer.Size))
    return;  // left whole
  ImDrawIdx* const indices = list.IdxBuffer.Data + command.IdxOffset;
  const ImDrawVert* const vertices = list.VtxBuffer.Data + command.VtxOffset;
  const auto size = static_cast<unsigned>(list.VtxBuffer.Size) - command.VtxOffset;
  unsigned kept = 0;
  for (unsigned at = 0; at + 3 <= command.ElemCount; at += 3) {
    const unsigned a = indices[at], b = indices[at + 1], c = indices[at + 2];
    if (a >= size || b >= size || c >= size) return;  // not ImGui's own: left whole
    const ImVec2 p = vertices[a].pos, q = vertices[b].pos, r = vertices[c].pos;
    const bool outside = std::max({p.x, q.x, r.x}) < reach.x || std::min({p.x, q.x, r.x}) > reach.z ||
                         std::max({p.y, q.y, r.y}) < reach.y || std::min({p.y, q.y, r.y}) > reach.w;
    if (outside) continue;
    if (kept != at) {
      indices[kept] = indices[at];
      indices[kept + 1] = indices[at + 1];
      indices[kept + 2] = indices[at + 2];
    }
    kept += 3;
  }
  command.ElemCount = kept;
}

}  // namespace

void clip_draw_data(ImDrawData& data, PixelBox box) {
  const ImVec2 off = data.DisplayPos;
  const ImVec2 scale = data.FramebufferScale;
  if (!(scale.x > 0 && scale.y > 0)) return;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    ImDrawList& list = *data.CmdLists[n];
    for (ImDrawCmd& command : list.CmdBuffer) {
      if (command.UserCallback != nullptr) continue;
      const PixelBox scissor = renderer_scissor(data, command.ClipRect).intersect(box);
      if (scissor.empty()) {
        command.ClipRect = {off.x, off.y, off.x, off.y};
        continue;
      }
      // A pixel beyond the scissor on each side: what reaches into it is kept whatever the rounding.
      keep_triangles_within(list, command,
                            {off.x + static_cast<float>(scissor.x0 - 1) / scale.x,
                             off.y + static_cast<float>(scissor.y0 - 1) / scale.y,
                             off.x + static_cast<float>(scissor.x1 + 1) / scale.x,
                             off.y + static_cast<float>(scissor.y1 + 1) / scale.y});
      // Edges the back-end truncates to exactly `scissor`: each of its four
      // roundings lands a quarter of a pixel or more inside the next integer.
      const float min_x = static_cast<float>(scissor.x0) + 0.5f;
      const float max_x = static_cast<float>(scissor.x1) + 0.75f;
      const float max_y = static_cast<float>(scissor.y1) - 0.5f;
      const float min_y = static_cast<float>(scissor.y0) - 0.75f;
      command.ClipRect = {off.x + min_x / scale.x, off.y + min_y / scale.y, off.x + max_x / scale.x,
                          off.y + max_y / scale.y};
    }
  }
}

namespace {

// Whether the two triangles from `at` are ImGui's solid rectangle
// (PrimRect: corners a b c, a c d, axis-aligned) of opaque colour, drawn
// from the white pixel, over every pixel of `box`.
bool covers(const ImDrawData& data, const ImDrawList& list, const ImDrawCmd& command, unsigned at,
            PixelBox box, const SolidFill& fill) {
  const ImDrawIdx* indices = list.IdxBuffer.Data + command.IdxOffset + at;
  if (indices[0] != indices[3] || indices[2] != indices[4]) return false;
  const auto size = static_cast<unsigned>(list.VtxBuffer.Size) - command.VtxOffset;
  const unsigned corners[4] = {indices[0], indices[1], indices[2], indices[5]};
  for (const unsigned corner : corners)
    if (corner >= size) return false;
  const ImDrawVert* vertices = list.VtxBuffer.Data + command.VtxOffset;
  const ImDrawVert &a = vertices[corners[0]], &b = vertices[corners[1]], &c = vertices[corners[2]],
                   &d = vertices[corners[3]];
  if (!(a.pos.y == b.pos.y && b.pos.x == c.pos.x && c.pos.y == d.pos.y && d.pos.x == a.pos.x)) return false;
  for (const ImDrawVert* v : {&a, &b, &c, &d}) {
    if ((v->col & IM_COL32_A_MASK) != IM_COL32_A_MASK || v->uv.x != fill.white_uv.x ||
        v->uv.y != fill.white_uv.y)
      return false;
  }
  const ImVec2 off = data.DisplayPos;
  const ImVec2 scale = data.FramebufferScale;
  const float x0 = (std::min(a.pos.x, c.pos.x) - off.x) * scale.x,
              x1 = (std::max(a.pos.x, c.pos.x) - off.x) * scale.x;
  const float y0 = (std::min(a.pos.y, c.pos.y) - off.y) * scale.y,
              y1 = (std::max(a.pos.y, c.pos.y) - off.y) * scale.y;
  return x0 <= static_cast<float>(box.x0) && y0 <= static_cast<float>(box.y0) &&
         x1 >= static_cast<float>(box.x1) && y1 >= static_cast<float>(box.y1);
}

}  // namespace

void drop_hidden_in(ImDrawData& data, PixelBox box, const SolidFill& fill) {
  if (box.empty()) return;
  for (int n = data.CmdListsCount - 1; n >= 0; --n) {
    ImDrawList& list = *data.CmdLists[n];
    for (int c = list.CmdBuffer.Size - 1; c >= 0; --c) {
      ImDrawCmd& command = list.CmdBuffer[c];
      if (command.UserCallback != nullptr) return;  // whatever it draws is not known
      if (command.GetTexID() != fill.texture || command.ElemCount < 6) continue;
      if (command.IdxOffset + command.ElemCount > static_cast<unsigned>(list.IdxBuffer.Size)) continue;
      const PixelBox scissor = renderer_scissor(data, command.ClipRect);
      if (scissor.intersect(box) != box) continue;
      // The pairs of triangles from the last, each pair (t - 1, t).
      for (unsigned t = command.ElemCount / 3; t-- > 1;) {
        const unsigned at = (t - 1) * 3;
        if (!covers(data, list, command, at, box, fill)) continue;
        // Everything before the rectangle goes: its own command's earlier
        // triangles, the earlier commands and lists.
        command.IdxOffset += at;
        command.ElemCount -= at;
        for (int earlier = 0; earlier < c; ++earlier) list.CmdBuffer[earlier].ElemCount = 0;
        for (int m = 0; m < n; ++m)
          for (ImDrawCmd& before : data.CmdLists[m]->CmdBuffer)
            if (before.UserCallback == nullptr) before.ElemCount = 0;
        return;
      }
    }
  }
}

}  // namespace vakro::ui
