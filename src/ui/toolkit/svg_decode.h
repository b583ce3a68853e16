#pragma once
// Decoding an SVG by librsvg, and any picture by its kind: for the picture
// decoder program (and the tools and tests beside it), never the window's
// process, which takes its own SVGs drawn at build time
// (ui/toolkit/prebuilt_pictures.h) and sends every other SVG to that
// program. Any thread.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/toolkit/picture_decode.h"

namespace vakro::ui {

// Drawn at exactly `size` in pixels, rounded up (at its own size when none).
[[nodiscard]] std::expected<DecodedImage, std::string> decode_svg(std::span<const std::uint8_t> bytes,
                                                                  const ImageLimits& limits,
                                                                  std::optional<Vec2> size);

// `size`: the largest size the picture is drawn at, in pixels. An SVG is
// drawn at exactly that size (at its own size when none); a PNG or JPEG
// larger than it is scaled down to fit inside, its aspect kept.
[[nodiscard]] std::expected<DecodedImage, std::string> decode_picture(std::span<const std::uint8_t> bytes,
                                                                      PictureKind kind,
                                                                      const ImageLimits& limits,
                                                                      std::optional<Vec2> size);
[[nodiscard]] std::expected<DecodedImage, std::string> decode_image(std::span<const std::uint8_t> bytes,
                                                                    std::string_view uri,
                                                                    const ImageLimits& limits,
                                                                    std::optional<Vec2> size = std::nullopt);

}  // namespace vakro::ui
