#pragma once
// A pass that redraws a rectangle of the window: the framebuffer pixels it
// covers, and the draw data narrowed to them, so that every pixel inside
// comes out as a pass of the whole window would draw it. Pure; any thread.
#include <imgui.h>

#include "ui/toolkit/geometry.h"

namespace vakro::ui {

// Framebuffer pixels [x0, x1) × [y0, y1), the top row 0.
struct PixelBox {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;

  bool empty() const { return x1 <= x0 || y1 <= y0; }
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
  PixelBox intersect(const PixelBox& other) const;
  bool operator==(const PixelBox&) const = default;
};

// Every pixel `rect` (points) touches at `pixels_per_point`, within a
// framebuffer of `width` × `height`.
[[nodiscard]] PixelBox pixel_box(Rect rect, float pixels_per_point, int width, int height);

// The pixels ImGui's OpenGL 3 back-end lets a command of clip rectangle
// `clip` draw (its scissor, with its rounding), top row 0; empty when it
// skips the command.
[[nodiscard]] PixelBox renderer_scissor(const ImDrawData& data, const ImVec4& clip);

// Narrows every command of `data` so that the back-end's scissor of each
// becomes its own scissor within `box`, with only the triangles that reach
// into it; a command wholly outside draws nothing.
void clip_draw_data(ImDrawData& data, PixelBox box);

// ImGui's solid fills: the atlas texture and the coordinates of its white
// pixel, from which an opaque vertex colour draws an opaque rectangle.
struct SolidFill {
  ImTextureID texture = nullptr;
  ImVec2 white_uv;
};

// Drops what the last opaque solid rectangle over all of `box` (a dialog's
// fill, say) hides there: every triangle drawn before it. Each pixel of the
// box then comes out as before, since such a rectangle replaces colour and
// alpha whatever lay under it.
void drop_hidden_in(ImDrawData& data, PixelBox box, const SolidFill& fill);

}  // namespace vakro::ui
