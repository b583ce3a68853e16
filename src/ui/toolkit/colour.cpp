#include "ui/toolkit/colour.h"

#include <algorithm>
#include <cmath>

namespace vakro::ui {
namespace {

std::uint8_t straight(std::uint8_t value, std::uint8_t alpha) {
  if (alpha == 0) return 0;
  const double unscaled = std::round(double(value) * 255.0 / double(alpha));
  return static_cast<std::uint8_t>(std::min(unscaled, 255.0));
}

}  // namespace

Colour Colour::gamma_multiply(float factor) const {
  const float f = std::clamp(factor, 0.0f, 1.0f);
  auto scale = [f](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * f)); };
  return {scale(r), scale(g), scale(b), scale(a)};
}

ImU32 colour_to_imgui(Colour colour) {
  return IM_COL32(straight(colour.r, colour.a), straight(colour.g, colour.a), straight(colour.b, colour.a),
                  colour.a);
}

ImVec4 colour_to_imgui_vec4(Colour colour) {
  return ImGui::ColorConvertU32ToFloat4(colour_to_imgui(colour));
}

}  // namespace vakro::ui
