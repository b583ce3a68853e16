#include "ui/toolkit/image_cache.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "base/ascii.h"

namespace vakro::ui {
namespace {

bool is_svg(std::span<const std::uint8_t> bytes, std::string_view uri) {
  if (uri.size() >= 4 && equals_ignoring_ascii_case(uri.substr(uri.size() - 4), ".svg")) return true;
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                              std::min<std::size_t>(bytes.size(), 256));
  return head.find("<svg") != std::string_view::npos;
}

std::expected<void, std::string> check_size(double width, double height, const ImageLimits& limits) {
  if (!(width >= 1 && height >= 1)) return std::unexpected(std::string("the image has no size"));
  if (width > limits.max_side || height > limits.max_side || width * height > double(limits.max_pixels)) {
    return std::unexpected(fmt::format("the image is too large ({} × {} pixels)", width, height));
  }
  return {};
}

std::expected<DecodedImage, std::string> decode_raster(std::span<const std::uint8_t> bytes,
                                                       const ImageLimits& limits) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
    return std::unexpected(std::string("the image is too large"));
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0) {
    return std::unexpected(std::string(stbi_failure_reason() ? stbi_failure_reason() : "not an image"));
  }
  if (auto fits = check_size(width, height, limits); !fits) return std::unexpected(fits.error());
  unsigned char* pixels = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4);
  if (pixels == nullptr) {
    return std::unexpected(std::string(stbi_failure_reason() ? stbi_failure_reason() : "not an image"));
  }
  DecodedImage image{width, height,
                     std::vector<std::uint8_t>(pixels, pixels + std::size_t(width) * height * 4)};
  stbi_image_free(pixels);
  return image;
}

std::expected<DecodedImage, std::string> decode_svg(std::span<const std::uint8_t> bytes,
                                                    const ImageLimits& limits, std::optional<Vec2> size) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error);
  if (handle == nullptr) {
    std::string text = error != nullptr ? error->message : "not an SVG picture";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(text);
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
  cairo_t* cairo = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, width, height};
  const bool drawn = rsvg_handle_render_document(handle, cairo, &viewport, &error);
  cairo_destroy(cairo);
  if (!drawn) {
    std::string text = error != nullptr ? error->message : "the SVG picture could not be drawn";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(text);
  }
  cairo_surface_flush(surface);
  // Cairo holds premultiplied native-endian ARGB; textures take straight RGBA.
  DecodedImage image{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t argb = 0;
      std::memcpy(&argb, data + y * stride + x * 4, 4);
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

std::expected<DecodedImage, std::string> decode_image(std::span<const std::uint8_t> bytes,
                                                      std::string_view uri, const ImageLimits& limits,
                                                      std::optional<Vec2> svg_size) {
  if (bytes.empty()) return std::unexpected(std::string("the image is empty"));
  if (bytes.size() > limits.max_bytes) return std::unexpected(std::string("the image file is too large"));
  if (is_svg(bytes, uri)) return decode_svg(bytes, limits, svg_size);
  return decode_raster(bytes, limits);
}

ImageCache::~ImageCache() {
  clear();
}

void ImageCache::set_texture_functions(TextureFunctions functions) {
  clear();
  textures_ = std::move(functions);
}

const ImageEntry& ImageCache::load(std::string_view uri, std::span<const std::uint8_t> bytes,
                                   std::optional<Vec2> svg_size) {
  if (const auto found = entries_.find(uri); found != entries_.end()) return found->second;
  ImageEntry entry;
  auto decoded = decode_image(bytes, uri, limits_, svg_size);
  if (decoded) {
    entry.state = ImageState::Ready;
    entry.width = decoded->width;
    entry.height = decoded->height;
    if (textures_.create) entry.texture = textures_.create(*decoded);
  } else {
    entry.error = std::move(decoded.error());
  }
  return entries_.emplace(std::string(uri), std::move(entry)).first->second;
}

const ImageEntry* ImageCache::find(std::string_view uri) const {
  const auto found = entries_.find(uri);
  return found == entries_.end() ? nullptr : &found->second;
}

void ImageCache::forget(std::string_view uri) {
  const auto found = entries_.find(uri);
  if (found == entries_.end()) return;
  if (found->second.texture != nullptr && textures_.destroy) textures_.destroy(found->second.texture);
  entries_.erase(found);
}

void ImageCache::clear() {
  for (auto& [uri, entry] : entries_) {
    if (entry.texture != nullptr && textures_.destroy) textures_.destroy(entry.texture);
  }
  entries_.clear();
}

}  // namespace vakro::ui
