/*
 * Builds small XWD files in memory and checks what parse_xwd() makes of them. XwdFile's defaults
 * describe a readable 2 by 2 image; a test overrides a few fields and bytes() lays the file out
 * from them. Two tests read the pixels back through hex_at(), and the last one expects a refusal
 * for files spoiled in one way each.
 */
#include "support/screen_image.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vakro::test_support {
namespace {

// An XWD file as Xvfb writes it: a 100-byte big-endian header, the window
// name, the colour map, then rows of pixels in the given byte order.
struct XwdFile {
  std::uint32_t version = 7;
  std::uint32_t format = 2;
  std::uint32_t width = 2;
  std::uint32_t height = 2;
  std::uint32_t byte_order = 0;  // least significant byte first
  std::uint32_t bits_per_pixel = 32;
  // Not derived from width: a test that changes the width or the bits per pixel sets this too,
  // unless the mismatch is what it tests.
  std::uint32_t bytes_per_line = 8;
  std::uint32_t colours = 1;
  // Row by row as 0xRRGGBB, matching the masks in the header. bytes() starts over when the image
  // has more pixels than this list, which must not be empty.
  std::vector<std::uint32_t> pixels = {0x121316, 0xf2f1ee, 0xff0000, 0x0000ff};
  std::size_t cut = 0;  // bytes dropped from the end

  std::string bytes() const {
    std::string out;
    const auto put = [&](std::uint32_t value) {
      for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift & 0xff));
    };
    const std::string name = "Xvfb main window";
    // The header size counts the name and its closing NUL: 100 + 16 + 1 = 117, which put() writes
    // as 00 00 00 75.
    const std::uint32_t header_size = 100 + static_cast<std::uint32_t>(name.size() + 1);
    const std::uint32_t fields[25] = {header_size,
                                      version,
                                      format,
                                      24,
                                      width,
                                      height,
                                      0,
                                      byte_order,
                                      32,
                                      0,
                                      32,
                                      bits_per_pixel,
                                      bytes_per_line,
                                      4,
                                      0xff0000,
                                      0xff00,
                                      0xff,
                                      8,
                                      256,
                                      colours,
                                      width,
                                      height,
                                      0,
                                      0,
                                      0};
    for (const std::uint32_t field : fields) put(field);
    out += name;
    out.push_back('\0');
    out.append(std::size_t{colours} * 12, '\0');
    for (std::uint32_t row = 0; row < height; ++row) {
      std::string line;
      for (std::uint32_t column = 0; column < width; ++column) {
        const std::uint32_t pixel = pixels[(row * width + column) % pixels.size()];
        for (std::uint32_t i = 0; i < bits_per_pixel / 8; ++i) {
          // For 0x121316 the order 0 gives the bytes 16 13 12 00, and the order 1 gives 00 12 13
          // 16.
          const std::uint32_t shift = byte_order == 0 ? 8 * i : 8 * (bits_per_pixel / 8 - 1 - i);
          line.push_back(static_cast<char>(pixel >> shift & 0xff));
        }
      }
      // Pads a short line with zeros and cuts a long one: at 4 bytes a line, the second of two
      // 32-bit pixels is lost.
      line.resize(bytes_per_line, '\0');
      out += line;
    }
    out.resize(out.size() - cut);
    return out;
  }
};

TEST(ScreenImage, ReadsThePixelsOfEitherByteOrder) {
  for (const std::uint32_t order : {0u, 1u}) {
    SCOPED_TRACE(order);
    const auto image = parse_xwd(XwdFile{.byte_order = order}.bytes());
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->hex_at(0, 0), "121316");
    EXPECT_EQ(image->hex_at(1, 0), "f2f1ee");
    EXPECT_EQ(image->hex_at(0, 1), "ff0000");
    EXPECT_EQ(image->hex_at(1, 1), "0000ff");
    EXPECT_EQ(image->hex_at(2, 0), "");
  }
}

// Padding at the end of each line is skipped, not read as the next row.
TEST(ScreenImage, SkipsEachLinesPadding) {
  const auto image =
      parse_xwd(XwdFile{.width = 1, .bytes_per_line = 12, .pixels = {0x0a0b0c, 0x0d0e0f}}.bytes());
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->hex_at(0, 0), "0a0b0c");
  EXPECT_EQ(image->hex_at(0, 1), "0d0e0f");
}

TEST(ScreenImage, RefusesFilesItCannotRead) {
  struct Case {
    const char* name;
    XwdFile file;
  };
  // The 16 bytes cut are both rows of 8. The huge image's line length fits its width, 100000 * 4 =
  // 400000, so its size is what must be refused.
  const Case cases[] = {
      {"another version", {.version = 6}},
      {"an XY pixmap", {.format = 1}},
      {"16 bits a pixel", {.bits_per_pixel = 16, .bytes_per_line = 4}},
      {"lines shorter than their pixels", {.bytes_per_line = 4}},
      {"pixels cut short", {.cut = 1}},
      {"no pixels at all", {.cut = 16}},
      {"an empty image", {.width = 0, .bytes_per_line = 0}},
      {"a huge image", {.width = 100000, .height = 1, .bytes_per_line = 400000}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(parse_xwd(c.file.bytes())) << c.name;
  }
  // One byte short of the fixed header.
  EXPECT_FALSE(parse_xwd(std::string(99, '\0')));
}

}  // namespace
}  // namespace vakro::test_support
