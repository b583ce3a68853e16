#pragma once
// Pictures for the window: PNG and JPEG decoded by stb_image, SVG drawn by
// librsvg, each within pixel caps, kept by address ("bytes://icon.svg" for
// bytes the program holds) as a texture. A picture that does not decode is
// kept as a failure, so it is not decoded again every pass.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/toolkit/geometry.h"

namespace vakro::ui {

struct ImageLimits {
  std::size_t max_bytes = 32 * 1024 * 1024;
  std::size_t max_pixels = 4096 * 4096;
  int max_side = 8192;
};

// Straight (not premultiplied) RGBA, top row first.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// `svg_size`: the size to draw an SVG at; its own size when none.
[[nodiscard]] std::expected<DecodedImage, std::string> decode_image(
    std::span<const std::uint8_t> bytes, std::string_view uri, const ImageLimits& limits,
    std::optional<Vec2> svg_size = std::nullopt);

enum class ImageState : std::uint8_t { Ready, Failed };

struct ImageEntry {
  ImageState state = ImageState::Failed;
  std::string error;
  int width = 0;
  int height = 0;
  ImTextureID texture = nullptr;
};

// Makes and frees textures: OpenGL in the window host, counters headless.
struct TextureFunctions {
  std::function<ImTextureID(const DecodedImage&)> create;
  std::function<void(ImTextureID)> destroy;
};

class ImageCache {
 public:
  explicit ImageCache(ImageLimits limits = {}) : limits_(limits) {}
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  void set_texture_functions(TextureFunctions functions);
  // The entry under `uri`, decoding `bytes` on the first request only.
  const ImageEntry& load(std::string_view uri, std::span<const std::uint8_t> bytes,
                         std::optional<Vec2> svg_size = std::nullopt);
  const ImageEntry* find(std::string_view uri) const;
  void forget(std::string_view uri);
  // Frees every texture (the renderer is going away); entries decode again.
  void clear();
  std::size_t size() const { return entries_.size(); }

 private:
  ImageLimits limits_;
  TextureFunctions textures_;
  std::map<std::string, ImageEntry, std::less<>> entries_;
};

}  // namespace vakro::ui
