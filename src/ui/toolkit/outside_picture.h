#pragma once
// Decoding a picture from outside, as the picture decoder program does in
// its own process (and the fuzz target in its): refusals that its memory
// and processor limits would reach only late, then decode_picture. Any
// thread.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "ui/toolkit/picture_decode.h"

namespace vakro::ui {

// An SVG holding more than ImageLimits::max_svg_text characters of text is
// refused before librsvg lays any out.
[[nodiscard]] std::expected<DecodedImage, std::string> decode_outside_picture(
    std::span<const std::uint8_t> bytes, PictureKind kind, const ImageLimits& limits,
    std::optional<Vec2> size);

// The characters inside the SVG's text elements, internal entities
// expanded as librsvg expands them, counted until past `budget`. Nothing is
// loaded from outside the bytes; a document libxml2 cannot read holds none.
[[nodiscard]] std::size_t svg_text_length(std::span<const std::uint8_t> bytes, std::size_t budget);

}  // namespace vakro::ui
