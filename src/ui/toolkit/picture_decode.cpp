#include "ui/toolkit/picture_decode.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.h"

namespace vakro::ui {
namespace {

// librsvg passes on libxml2's messages, which end with a line feed.
std::string error_text(GError* error, std::string_view otherwise) {
  if (error == nullptr) return std::string(otherwise);
  std::string text(error->message);
  g_error_free(error);
  while (!text.empty() && is_ascii_white_space(text.back())) text.pop_back();
  return text;
}

std::expected<void, std::string> check_size(double width, double height, const ImageLimits& limits) {
  if (!(width >= 1 && height >= 1)) return std::unexpected(std::string("the image has no size"));
  if (width > limits.max_side || height > limits.max_side || width * height > double(limits.max_pixels)) {
    return std::unexpected(fmt::format("the image is too large ({} × {} pixels)", width, height));
  }
  return {};
}

bool usable(std::optional<Vec2> size) {
  return size && std::isfinite(size->x) && std::isfinite(size->y) && size->x >= 1 && size->y >= 1;
}

// The size a picture of `width` × `height` is decoded to when drawn at
// most at `size`: scaled down to fit, never up.
std::pair<int, int> fitted(int width, int height, std::optional<Vec2> size) {
  if (!usable(size)) return {width, height};
  const double factor = std::min({1.0, double(size->x) / width, double(size->y) / height});
  if (factor >= 1.0) return {width, height};
  return {std::max(1, static_cast<int>(std::lround(width * factor))),
          std::max(1, static_cast<int>(std::lround(height * factor)))};
}

std::expected<DecodedImage, std::string> decode_raster(std::span<const std::uint8_t> bytes,
                                                       const ImageLimits& limits, std::optional<Vec2> size) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
    return std::unexpected(std::string("the image is too large"));
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0) {
    return std::unexpected(std::string(stbi_failure_reason() ? stbi_failure_reason() : "not an image"));
  }
  if (auto fits = check_size(width, height, limits); !fits) return std::unexpected(fits.error());
  // stb_image fills a JPEG whose data ends early with grey: a header that
  // claims more pixels than the data can hold (each 8 × 8 block takes at
  // least one bit) is refused before anything is allocated.
  const bool jpeg = bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
  if (jpeg && bytes.size() < std::size_t(width) * height / 512) {
    return std::unexpected(
        fmt::format("the image holds less than its header claims ({} × {} pixels)", width, height));
  }
  int decoded_width = 0, decoded_height = 0;
  unsigned char* pixels =
      stbi_load_from_memory(bytes.data(), length, &decoded_width, &decoded_height, &channels, 4);
  if (pixels == nullptr) {
    return std::unexpected(std::string(stbi_failure_reason() ? stbi_failure_reason() : "not an image"));
  }
  const std::unique_ptr<unsigned char, decltype(&stbi_image_free)> owner(pixels, stbi_image_free);
  // The caps were checked against the header; the pixels must be what it said.
  if (decoded_width != width || decoded_height != height) {
    return std::unexpected(std::string("the image's size differs from its header"));
  }
  DecodedImage image{width, height,
                     std::vector<std::uint8_t>(pixels, pixels + std::size_t(width) * height * 4)};
  const auto [w, h] = fitted(width, height, size);
  if (w != width || h != height) image = scale_down(image, w, h);
  return image;
}

std::expected<DecodedImage, std::string> decode_svg(std::span<const std::uint8_t> bytes,
                                                    const ImageLimits& limits, std::optional<Vec2> size) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error);
  if (handle == nullptr) {
    return std::unexpected(error_text(error, "not an SVG picture"));
  }
  const std::unique_ptr<RsvgHandle, decltype(&g_object_unref)> owner(handle, g_object_unref);
  double width = 0, height = 0;
  if (size) {
    width = size->x;
    height = size->y;
  } else if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
    width = height = 0;
  }
  width = std::ceil(width);
  height = std::ceil(height);
  if (auto fits = check_size(width, height, limits); !fits) return std::unexpected(fits.error());
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_owner(
      surface, cairo_surface_destroy);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    return std::unexpected(std::string(cairo_status_to_string(cairo_surface_status(surface))));
  cairo_t* cairo = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, width, height};
  const bool drawn = rsvg_handle_render_document(handle, cairo, &viewport, &error);
  cairo_destroy(cairo);
  if (!drawn) {
    return std::unexpected(error_text(error, "the SVG picture could not be drawn"));
  }
  cairo_surface_flush(surface);
  // Cairo holds premultiplied native-endian ARGB; textures take straight RGBA.
  DecodedImage image{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t argb = 0;
      std::memcpy(&argb, data + std::size_t(y) * stride + std::size_t(x) * 4, 4);
      const std::uint8_t a = argb >> 24;
      auto straight = [a](std::uint32_t c) {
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

}  // namespace

PictureKind picture_kind(std::span<const std::uint8_t> bytes, std::string_view uri) {
  if (uri.size() >= 4 && equals_ignoring_ascii_case(uri.substr(uri.size() - 4), ".svg"))
    return PictureKind::Svg;
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                              std::min<std::size_t>(bytes.size(), 256));
  return head.find("<svg") != std::string_view::npos ? PictureKind::Svg : PictureKind::Raster;
}

std::expected<DecodedImage, std::string> decode_picture(std::span<const std::uint8_t> bytes, PictureKind kind,
                                                        const ImageLimits& limits, std::optional<Vec2> size) {
  if (bytes.empty()) return std::unexpected(std::string("the image is empty"));
  if (bytes.size() > limits.max_bytes) return std::unexpected(std::string("the image file is too large"));
  if (kind == PictureKind::Svg) return decode_svg(bytes, limits, size);
  return decode_raster(bytes, limits, size);
}

std::expected<DecodedImage, std::string> decode_image(std::span<const std::uint8_t> bytes,
                                                      std::string_view uri, const ImageLimits& limits,
                                                      std::optional<Vec2> size) {
  return decode_picture(bytes, picture_kind(bytes, uri), limits, size);
}

PictureBound picture_bound(const ImageLimits& limits, std::optional<Vec2> size) {
  const int side = std::max(limits.max_side, 0);
  if (!usable(size)) return {side, side, limits.max_pixels};
  const auto up = [side](float value) { return static_cast<int>(std::min<double>(std::ceil(value), side)); };
  return {up(size->x), up(size->y), limits.max_pixels};
}

DecodedImage scale_down(const DecodedImage& image, int width, int height) {
  DecodedImage out{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) return out;
  // Each target pixel covers a box of source pixels; the parts of the
  // source pixels inside it weigh in, per axis.
  struct Part {
    int source;
    float weight;
  };
  auto parts_of = [](int from, int to) {
    std::vector<std::vector<Part>> parts(static_cast<std::size_t>(to));
    const double step = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
      const double begin = i * step;
      const double end = std::min<double>(from, (i + 1) * step);
      for (int s = static_cast<int>(begin); s < end; ++s) {
        const double covered = std::min<double>(end, s + 1) - std::max<double>(begin, s);
        if (covered > 0)
          parts[static_cast<std::size_t>(i)].push_back({s, static_cast<float>(covered / step)});
      }
    }
    return parts;
  };
  const auto columns = parts_of(image.width, width);
  const auto rows = parts_of(image.height, height);
  std::vector<float> sums(std::size_t(width) * 4);  // alpha-weighted colour and alpha
  for (int y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (const Part& row : rows[static_cast<std::size_t>(y)]) {
      const std::uint8_t* line = &image.rgba[std::size_t(row.source) * image.width * 4];
      for (int x = 0; x < width; ++x) {
        float* sum = &sums[std::size_t(x) * 4];
        for (const Part& column : columns[static_cast<std::size_t>(x)]) {
          const std::uint8_t* p = line + std::size_t(column.source) * 4;
          const float w = row.weight * column.weight * p[3];
          sum[0] += w * p[0];
          sum[1] += w * p[1];
          sum[2] += w * p[2];
          sum[3] += w;
        }
      }
    }
    for (int x = 0; x < width; ++x) {
      const float* sum = &sums[std::size_t(x) * 4];
      std::uint8_t* out_pixel = &out.rgba[(std::size_t(y) * width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        out_pixel[c] =
            sum[3] > 0 ? static_cast<std::uint8_t>(std::clamp(sum[c] / sum[3] + 0.5f, 0.0f, 255.0f)) : 0;
      }
      out_pixel[3] = static_cast<std::uint8_t>(std::clamp(sum[3] + 0.5f, 0.0f, 255.0f));
    }
  }
  return out;
}

}  // namespace vakro::ui
