#pragma once
// Decoding one raster picture: JPEG by libjpeg, PNG by stb_image, within
// pixel caps checked before decoding. Plain functions on bytes, for the
// image cache's decode thread and the picture decoder program, which
// decodes each picture from outside in a process of its own, under the
// memory and processor limits below (ui/toolkit/outside_picture.h), and
// every SVG (ui/toolkit/svg_decode.h: librsvg, which the window's process
// never loads). Any thread.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit/geometry.h"

namespace vakro::ui {

struct ImageLimits {
  std::size_t max_bytes = 32 * 1024 * 1024;
  std::size_t max_pixels = 4096 * 4096;
  int max_side = 8192;
  // For a picture from outside: the characters of text an SVG may hold
  // (librsvg's layout time grows with the square of it, to minutes for a
  // 20 KB picture), and what it may use in its decoder's process.
  std::size_t max_svg_text = 2000;
  std::size_t max_memory = 256 << 20;
  int max_processor_seconds = 2;
};

// Straight (not premultiplied) RGBA, top row first.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

enum class PictureKind : std::uint8_t { Raster, Svg };

// SVG when the address ends in ".svg" (any case) or the bytes begin with
// an <svg element; else PNG or JPEG.
[[nodiscard]] PictureKind picture_kind(std::span<const std::uint8_t> bytes, std::string_view uri);

// A PNG or JPEG; `size`: the largest size it is drawn at, in pixels. One
// larger than that is scaled down to fit inside, its aspect kept.
[[nodiscard]] std::expected<DecodedImage, std::string> decode_raster(std::span<const std::uint8_t> bytes,
                                                                     const ImageLimits& limits,
                                                                     std::optional<Vec2> size = std::nullopt);

// Whether a picture of `width` × `height` pixels keeps within the caps.
[[nodiscard]] std::expected<void, std::string> check_picture_size(double width, double height,
                                                                  const ImageLimits& limits);

// The largest picture a decode gives for `size`: that size rounded
// up, within the caps; the caps without one.
struct PictureBound {
  int width = 0;
  int height = 0;
  std::size_t pixels = 0;
};
[[nodiscard]] PictureBound picture_bound(const ImageLimits& limits, std::optional<Vec2> size);

// The eighths of its size a JPEG of `width` × `height` is decoded at to be
// drawn at `target_width` × `target_height`: the fewest that still give at
// least the target in both sides (libjpeg's scaled decode), 8 for a target
// as large as the picture. The box filter below makes the rest.
[[nodiscard]] int jpeg_scale_eighths(int width, int height, int target_width, int target_height);

// The picture scaled down to `width` × `height` by averaging the pixels each
// one covers, weighted by their alpha.
[[nodiscard]] DecodedImage scale_down(const DecodedImage& image, int width, int height);

}  // namespace vakro::ui
