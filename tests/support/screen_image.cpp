/*
 * Turns the bytes of an XWD dump into tightly packed RGB, which then serves single-pixel lookups
 * and the PNG writer. read_xwd only loads the file and leaves judging its content to parse_xwd.
 * That one checks format, size and data length before it touches a pixel, so its copying loop
 * needs no bounds checks. A refusal comes back as text in the std::expected, never as a partly
 * filled image.
 */
#include "support/screen_image.h"

#include <bit>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <stb/stb_image_write.h>

namespace vakro::test_support {
namespace {

constexpr std::size_t kHeaderFields = 25;
// Field numbers of the XWD (version 7) header.
enum Field : std::size_t {
  kHeaderSize = 0,
  kVersion = 1,
  kFormat = 2,
  kWidth = 4,
  kHeight = 5,
  kByteOrder = 7,
  kBitsPerPixel = 11,
  kBytesPerLine = 12,
  kRedMask = 14,
  kGreenMask = 15,
  kBlueMask = 16,
  kColours = 19,
};
constexpr std::uint32_t kZPixmap = 2;
constexpr std::size_t kColourEntrySize = 12;

// The caller makes sure that four bytes follow `at`. Without the unsigned cast a byte such as 0xff
// could be sign-extended and overwrite the higher bits.
std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// The mask's channel as 8 bits.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
  // An empty mask has 32 trailing zeros, and shifting a 32-bit value by 32 is undefined.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const std::uint32_t value = (pixel & mask) >> shift;
  // Wide channels keep their top 8 bits; narrow ones move up with zeros below, so a full 5-bit
  // channel, 31, gives 248 and not 255.
  return static_cast<std::uint8_t>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

}  // namespace

std::string ScreenImage::hex_at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  return fmt::format("{:02x}{:02x}{:02x}", p[0], p[1], p[2]);
}

std::expected<ScreenImage, std::string> parse_xwd(std::string_view bytes) {
  if (bytes.size() < kHeaderFields * 4) return std::unexpected("shorter than an XWD header");
  std::uint32_t field[kHeaderFields];
  for (std::size_t i = 0; i < kHeaderFields; ++i) field[i] = big_endian(bytes, i * 4);
  if (field[kVersion] != 7 || field[kFormat] != kZPixmap)
    return std::unexpected(fmt::format("not a version 7 ZPixmap XWD file (version {}, format {})",
                                       field[kVersion], field[kFormat]));
  const std::uint32_t bits = field[kBitsPerPixel];
  if (bits != 24 && bits != 32) return std::unexpected(fmt::format("{} bits a pixel", bits));
  const std::uint64_t width = field[kWidth], height = field[kHeight], line = field[kBytesPerLine];
  const std::uint64_t pixel_bytes = bits / 8;
  // A line may be longer than its pixels need. As width is at least 1, this also rules out a zero
  // `line`, by which the check below divides.
  if (width == 0 || height == 0 || width > 16384 || height > 16384 || line < width * pixel_bytes)
    return std::unexpected(fmt::format("a {} × {} image with {} bytes a line", width, height, line));
  // Summed in 64 bits, so large header fields cannot wrap: a header of 100 bytes with 256 colours
  // puts the pixels at 100 + 256 * 12 = 3172.
  const std::uint64_t start =
      std::uint64_t{field[kHeaderSize]} + std::uint64_t{field[kColours]} * kColourEntrySize;
  // The size comparison must come first, as the unsigned subtraction would wrap if `start` lay
  // past the end.
  if (start > bytes.size() || (bytes.size() - start) / line < height)
    return std::unexpected(
        fmt::format("{} bytes hold no {} lines of {} bytes after {}", bytes.size(), height, line, start));
  const bool most_significant_first = field[kByteOrder] == 1;
  ScreenImage image{static_cast<int>(width), static_cast<int>(height), {}};
  image.rgb.resize(width * height * 3);
  for (std::uint64_t y = 0; y < height; ++y) {
    const char* row = bytes.data() + start + y * line;
    for (std::uint64_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(row + x * pixel_bytes);
      std::uint32_t pixel = 0;
      for (std::uint64_t i = 0; i < pixel_bytes; ++i) {
        const std::uint32_t byte = p[i];
        // The bytes 11 22 33 44 become 0x11223344 with the most significant first, else
        // 0x44332211.
        pixel |= most_significant_first ? byte << (8 * (pixel_bytes - 1 - i)) : byte << (8 * i);
      }
      std::uint8_t* out = &image.rgb[(y * width + x) * 3];
      out[0] = channel(pixel, field[kRedMask]);
      out[1] = channel(pixel, field[kGreenMask]);
      out[2] = channel(pixel, field[kBlueMask]);
    }
  }
  return image;
}

std::expected<ScreenImage, std::string> read_xwd(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("cannot open {}", file.string()));
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return parse_xwd(bytes);
}

std::expected<void, std::string> write_png(const ScreenImage& image, const std::filesystem::path& file) {
  if (stbi_write_png(file.c_str(), image.width, image.height, 3, image.rgb.data(), image.width * 3) == 0)
    return std::unexpected(fmt::format("cannot write {}", file.string()));
  return {};
}

}  // namespace vakro::test_support
