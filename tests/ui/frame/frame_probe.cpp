/*
 * Reads a pass's draw lists in list order and compares exactly: has_clip searches what
 * painted_clips collects, while painted_bounds reads the vertices and ignores clip rectangles.
 */
#include "ui/frame/frame_probe.h"

#include <algorithm>

namespace vakro::ui::testing {

std::vector<Rect> painted_clips(const ImDrawData& data) {
  std::vector<Rect> clips;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.ElemCount == 0 || cmd.UserCallback != nullptr) continue;
      // ImGui's ClipRect holds two corners, so z and w are the right and bottom edges, not a size.
      const Rect clip{{cmd.ClipRect.x, cmd.ClipRect.y}, {cmd.ClipRect.z, cmd.ClipRect.w}};
      if (std::find(clips.begin(), clips.end(), clip) == clips.end()) clips.push_back(clip);
    }
  }
  return clips;
}

bool has_clip(const ImDrawData& data, const Rect& rect) {
  const std::vector<Rect> clips = painted_clips(data);
  return std::find(clips.begin(), clips.end(), rect) != clips.end();
}

std::optional<Rect> painted_bounds(const ImDrawData& data, Colour colour, const Rect& within) {
  const ImU32 wanted = colour_to_imgui(colour);
  std::optional<Rect> bounds;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawVert& vertex : list.VtxBuffer) {
      const Vec2 at{vertex.pos.x, vertex.pos.y};
      // Points on the edge of `within` count, and a shape that straddles it adds only its vertices
      // inside.
      if (vertex.col != wanted || at.x < within.min.x || at.y < within.min.y || at.x > within.max.x ||
          at.y > within.max.y)
        continue;
      const Rect point{at, at};
      // Starting from no bounds keeps the origin out: (10, 5) then (16, 11) gives a 6 by 6
      // rectangle.
      bounds = bounds ? bounds->unite(point) : point;
    }
  }
  return bounds;
}

}  // namespace vakro::ui::testing
