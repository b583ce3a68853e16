#pragma once
// Colours as the toolkit stores them: red, green, blue and alpha bytes with
// the colour bytes premultiplied by alpha. Dear ImGui blends straight
// colours; colour_to_imgui is the one place that converts.
#include <cstdint>

#include <imgui.h>

namespace vakro::ui {

struct Colour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  static constexpr Colour opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
  // Hex #RRGGBB as the premultiplied bytes stand, with their alpha.
  static constexpr Colour premultiplied(std::uint32_t rgb, std::uint8_t alpha) {
    return {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), alpha};
  }
  static constexpr Colour black_alpha(std::uint8_t alpha) { return {0, 0, 0, alpha}; }
  static constexpr Colour transparent() { return {}; }
  static constexpr Colour white() { return {255, 255, 255, 255}; }
  // The colour with its alpha (and so its colour bytes) scaled by `factor` in 0..1.
  Colour gamma_multiply(float factor) const;
  bool operator==(const Colour&) const = default;
};

// `top` laid over `under`, as the renderer blends them.
[[nodiscard]] Colour composite(Colour top, Colour under);
// The contrast ratio of two colours as they show over black, 1 to 21
// (sRGB relative luminance).
[[nodiscard]] double contrast_ratio(Colour a, Colour b);

// Straight red, green, blue and alpha bytes, each colour byte rounded to
// the nearest and held at 255.
[[nodiscard]] ImU32 colour_to_imgui(Colour colour);
[[nodiscard]] ImVec4 colour_to_imgui_vec4(Colour colour);

}  // namespace vakro::ui
