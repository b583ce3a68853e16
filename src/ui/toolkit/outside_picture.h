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
#include <vector>

#include "ui/toolkit/picture_decode.h"

namespace vakro::ui {

// An SVG that would lay out more than ImageLimits::max_svg_text characters
// of text (svg_text_length) is refused before librsvg lays any out, and so
// is one libxml2 cannot read.
// A gzip-compressed SVG is counted and drawn as the document inside it,
// which may be no larger than ImageLimits::max_bytes.
[[nodiscard]] std::expected<DecodedImage, std::string> decode_outside_picture(
    std::span<const std::uint8_t> bytes, PictureKind kind, const ImageLimits& limits,
    std::optional<Vec2> size);

// The document librsvg reads of an SVG's `bytes`: the bytes themselves,
// or for a gzip-compressed one the document inside, decompressed into
// `inflated` and no larger than `max_bytes`; else why there is none.
[[nodiscard]] std::expected<std::span<const std::uint8_t>, std::string> svg_document(
    std::span<const std::uint8_t> bytes, std::size_t max_bytes, std::vector<std::uint8_t>& inflated);

// The characters of text librsvg would lay out for the SVG, counted until
// past `budget`: those inside its text elements, internal entities (the
// markup inside them too) and the document type's default attributes taken
// as librsvg takes them, each as often as it is drawn: once where it stands,
// once more for each <use> (or other href) that draws it, nested ones
// multiplied, and once for each shape, span or vertex painted with a
// pattern, mask, clip path, filter or marker that holds it (a pattern is
// laid out once a paint, whatever its tiles). Nothing is loaded from outside
// the bytes. For a document libxml2 cannot read, its reason; and so for one
// that includes another document or holds a picture that could hold text (an
// SVG in a data address), or draws text in ways no cheap bound holds:
// through references that lead back to themselves, through a style sheet,
// or as a pattern in a document with context-fill or context-stroke.
[[nodiscard]] std::expected<std::size_t, std::string> svg_text_length(std::span<const std::uint8_t> bytes,
                                                                      std::size_t budget);

}  // namespace vakro::ui
