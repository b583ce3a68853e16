#pragma once
// The screen of an Xvfb display started with "-fbdir": Xvfb keeps it as an
// XWD file there (a big-endian header, a colour map, then the pixels in the
// server's byte order). Read into RGB pixels, written out as PNG.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vakro::test_support {

struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom

  // "rrggbb" of the pixel at (x, y); "" outside the image.
  std::string hex_at(int x, int y) const;
};

// The image of an XWD file's bytes: 24- or 32-bit true colour, ZPixmap.
[[nodiscard]] std::expected<ScreenImage, std::string> parse_xwd(std::string_view bytes);
[[nodiscard]] std::expected<ScreenImage, std::string> read_xwd(const std::filesystem::path& file);
[[nodiscard]] std::expected<void, std::string> write_png(const ScreenImage& image,
                                                         const std::filesystem::path& file);

}  // namespace vakro::test_support
