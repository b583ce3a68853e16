/*
 * Blends, scales and compares colours whose channels are already multiplied by alpha, and converts
 * them to the straight alpha that ImGui takes.
 */
#include "ui/toolkit/colour.h"

#include <algorithm>
#include <cmath>

namespace vakro::ui {
namespace {

// Undoes the multiplication: 64 at alpha 128 gives 127.5, rounded to 128. Alpha 0 would divide by
// zero, and a value above its alpha is capped at 255.
std::uint8_t straight(std::uint8_t value, std::uint8_t alpha) {
  if (alpha == 0) return 0;
  const double unscaled = std::round(double(value) * 255.0 / double(alpha));
  return static_cast<std::uint8_t>(std::min(unscaled, 255.0));
}

// Alpha is ignored, so the channels count as they stand.
double luminance(Colour c) {
  const auto channel = [](std::uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

}  // namespace

// Half-transparent red (128, 0, 0, 128) over opaque white gives (255, 127, 127, 255).
Colour composite(Colour top, Colour under) {
  const double keep = 1.0 - top.a / 255.0;
  auto mix = [keep](std::uint8_t t, std::uint8_t u) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(t + u * keep), 0L, 255L));
  };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), mix(top.a, under.a)};
}

double contrast_ratio(Colour a, Colour b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  // The lighter colour goes on top, so argument order does not matter; black and white give 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Colour Colour::gamma_multiply(float factor) const {
  // Alpha shrinks with the channels, which keeps the result premultiplied.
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
