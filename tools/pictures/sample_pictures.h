#pragma once
// Pictures made for the tests and for the picture decoder's fuzz corpus,
// the hostile icons among them, so no picture file is kept in the tree.
// Any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vakro::pictures {

// A PNG of one-bit grey pixels, all black, compressed as tightly as zlib
// can: 30000 × 30000 of them fit in 110 KB.
[[nodiscard]] std::vector<std::uint8_t> black_png(std::uint32_t width, std::uint32_t height);

// The icon that took the launcher to 6 GB: a 512 × 512 SVG of 146 KB that
// draws a 30000 × 30000 PNG given as a data: address.
[[nodiscard]] std::string embedded_raster_svg();

// The icon that kept the one decode thread busy for ten minutes: 20,000
// characters of text in 20 KB.
[[nodiscard]] std::string long_text_svg();

// 1,800 characters of text in one `<text>`, under the cap, that librsvg
// lays out again each time it is drawn: drawn `uses` times by `<use>`, or
// as the pattern `rectangles` rectangles are filled with. Each runs to the
// processor limit when drawn (50 uses take 4 s, 200 rectangles 18 s).
[[nodiscard]] std::string used_text_svg(int uses = 50);
[[nodiscard]] std::string pattern_text_svg(int rectangles = 200);

// A picture that runs until a processor limit ends it: noise of a billion
// octaves, in 300 bytes. Not a seed: in-process it never ends.
[[nodiscard]] std::string endless_noise_svg();

// A filter of order `order` with all its numbers (90,000 at 300):
// librsvg 2.54 panics on a kernel of 400 numbers or more, which aborts its
// process.
[[nodiscard]] std::string large_convolution_svg(int order = 300);

// `text` gzip-compressed, as an SVG is in an svgz file.
[[nodiscard]] std::vector<std::uint8_t> gzipped(std::string_view text);

struct Sample {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The fuzz corpus's pictures that are not plain text (PNG and JPEG forms),
// and the hostile icons above that end (the long text compressed too).
[[nodiscard]] std::vector<Sample> picture_seeds();

}  // namespace vakro::pictures
