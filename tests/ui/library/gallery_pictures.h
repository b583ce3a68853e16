#pragma once
// Picture files made at test time for the gallery's tests: JPEG and PNG of
// one colour, and bytes that only look like a picture. Needs stb_image_write's
// functions linked in.
#include <cstdint>
#include <memory>
#include <vector>

#include <stb/stb_image_write.h>

#include "ui/toolkit/image_cache.h"

namespace vakro::ui::library::testing {

struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
};

inline void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

inline std::vector<std::uint8_t> solid_rgb(int width, int height, Rgb8 colour) {
  std::vector<std::uint8_t> rgb(std::size_t(width) * std::size_t(height) * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = colour.r;
    rgb[i + 1] = colour.g;
    rgb[i + 2] = colour.b;
  }
  return rgb;
}

inline SharedBytes solid_jpeg(int width, int height, Rgb8 colour) {
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  const std::vector<std::uint8_t> rgb = solid_rgb(width, height, colour);
  stbi_write_jpg_to_func(append_bytes, bytes.get(), width, height, 3, rgb.data(), 95);
  return bytes;
}

inline SharedBytes solid_png(int width, int height, Rgb8 colour) {
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  const std::vector<std::uint8_t> rgb = solid_rgb(width, height, colour);
  stbi_write_png_to_func(append_bytes, bytes.get(), width, height, 3, rgb.data(), width * 3);
  return bytes;
}

}  // namespace vakro::ui::library::testing
