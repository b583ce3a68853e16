#pragma once
// What a headless pass painted, read from its draw lists: the clip
// rectangles of its commands (a panel paints its fill clipped to itself)
// and the extent of the vertices of one exact colour.
#include <optional>
#include <vector>

#include <imgui.h>

#include "ui/toolkit/colour.h"
#include "ui/toolkit/geometry.h"

namespace vakro::ui::testing {

// Every command's clip rectangle that drew something, each once, in drawing order.
[[nodiscard]] std::vector<Rect> painted_clips(const ImDrawData& data);
[[nodiscard]] bool has_clip(const ImDrawData& data, const Rect& rect);
// The bounds of every vertex painted in exactly `colour` (inside `within`), if any.
[[nodiscard]] std::optional<Rect> painted_bounds(const ImDrawData& data, Colour colour,
                                                 const Rect& within = {{-1e6f, -1e6f}, {1e6f, 1e6f}});

}  // namespace vakro::ui::testing
