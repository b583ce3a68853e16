/*
 * Turns picture bytes into straight RGBA pixels. An SVG is parsed by librsvg, drawn on a Cairo
 * surface and converted pixel by pixel; its size is checked before the surface is made.
 * decode_image works out the kind from the bytes and the uri, and decode_picture sends an SVG to
 * decode_svg and the rest to decode_raster. A failed decode comes back as text.
 */
#include "ui/toolkit/svg_decode.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/ascii.h"

namespace vakro::ui {
namespace {

// librsvg passes on libxml2's messages, which end with a line feed.
std::string error_text(GError* error, std::string_view otherwise) {
  // Takes over the error: its message is copied before it is freed, so the caller must not use it
  // afterwards.
  if (error == nullptr) return std::string(otherwise);
  std::string text(error->message);
  g_error_free(error);
  while (!text.empty() && is_ascii_white_space(text.back())) text.pop_back();
  return text;
}

}  // namespace

std::expected<DecodedImage, std::string> decode_svg(std::span<const std::uint8_t> bytes,
                                                    const ImageLimits& limits, std::optional<Vec2> size) {
  if (bytes.empty()) return std::unexpected(std::string("the image is empty"));
  if (bytes.size() > limits.max_bytes) return std::unexpected(std::string("the image file is too large"));
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error);
  if (handle == nullptr) {
    return std::unexpected(error_text(error, "not an SVG picture"));
  }
  // Releases the handle on each return below, the failed ones included.
  const std::unique_ptr<RsvgHandle, decltype(&g_object_unref)> owner(handle, g_object_unref);
  double width = 0, height = 0;
  if (size) {
    width = size->x;
    height = size->y;
  } else if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
    width = height = 0;
  }
  // Rounded up so that a fraction still gets its pixel: 10.2 becomes 11. The viewport below uses
  // the rounded size too.
  width = std::ceil(width);
  height = std::ceil(height);
  // Must come before the casts and the surface, so that an oversized picture costs no pixel
  // memory.
  if (auto fits = check_picture_size(width, height, limits); !fits) return std::unexpected(fits.error());
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_owner(
      surface, cairo_surface_destroy);
  // Cairo does not return null on failure but a surface in an error state, so its status is what
  // tells.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    return std::unexpected(std::string(cairo_status_to_string(cairo_surface_status(surface))));
  cairo_t* cairo = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, width, height};
  const bool drawn = rsvg_handle_render_document(handle, cairo, &viewport, &error);
  cairo_destroy(cairo);
  if (!drawn) {
    return std::unexpected(error_text(error, "the SVG picture could not be drawn"));
  }
  // Drawing still pending must reach the pixels before they are read directly.
  cairo_surface_flush(surface);
  // Cairo holds premultiplied native-endian ARGB; textures take straight RGBA.
  DecodedImage image{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t argb = 0;
      // Rows are found by the stride, which may be larger than w * 4. Reading the pixel as one
      // native integer lets the shifts below find the channels in either byte order.
      std::memcpy(&argb, data + std::size_t(y) * stride + std::size_t(x) * 4, 4);
      const std::uint8_t a = argb >> 24;
      auto straight = [a](std::uint32_t c) {
        // Divides the alpha back out, rounding to nearest: 64 at alpha 128 gives (16320 + 64) /
        // 128 = 128. Alpha 0 has no colour to recover and must not reach the division.
        return a == 0 ? std::uint8_t(0) : std::uint8_t(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
      };
      std::uint8_t* out = &image.rgba[(std::size_t(y) * w + x) * 4];
      out[0] = straight((argb >> 16) & 0xFF);
      out[1] = straight((argb >> 8) & 0xFF);
      out[2] = straight(argb & 0xFF);
      out[3] = a;
    }
  }
  return image;
}

std::expected<DecodedImage, std::string> decode_picture(std::span<const std::uint8_t> bytes, PictureKind kind,
                                                        const ImageLimits& limits, std::optional<Vec2> size) {
  if (kind == PictureKind::Svg) return decode_svg(bytes, limits, size);
  return decode_raster(bytes, limits, size);
}

std::expected<DecodedImage, std::string> decode_image(std::span<const std::uint8_t> bytes,
                                                      std::string_view uri, const ImageLimits& limits,
                                                      std::optional<Vec2> size) {
  return decode_picture(bytes, picture_kind(bytes, uri), limits, size);
}

}  // namespace vakro::ui
