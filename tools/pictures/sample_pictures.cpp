/*
 * Builds pictures in memory from arithmetic and fixed text: PNGs put together chunk by chunk, PNG
 * and JPEG files encoded by stb, and SVG documents filled in with fmt. make_png asks a sample
 * function for the pixels, packs them into rows, sends the rows through one Deflater and wraps the
 * result with put_chunk; black_png takes the same path with a single repeated row. The SVG
 * builders embed such a PNG or repeat text, shapes or numbers, and picture_seeds gathers the
 * results under file names.
 */
#include "pictures/sample_pictures.h"

#include <stb/stb_image_write.h>
#include <zlib.h>

#include <array>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "base/base64.h"

namespace vakro::pictures {
namespace {

// Most significant byte first, the order PNG uses for lengths, sizes and checksums: 30000 (0x7530)
// becomes 00 00 75 30.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Appends length, type, data and CRC. The length counts the data alone while the CRC covers type
// and data, so start is taken only after the length is written. An empty chunk such as IEND gets
// length 0 and a CRC over its type.
void put_chunk(std::vector<std::uint8_t>& png, std::string_view type, const std::vector<std::uint8_t>& data) {
  put_u32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type.begin(), type.end());
  png.insert(png.end(), data.begin(), data.end());
  // Taken after both inserts, since growing the vector may move its bytes.
  const auto* typed = png.data() + start;
  put_u32(png, static_cast<std::uint32_t>(::crc32(0, typed, static_cast<uInt>(png.size() - start))));
}

// The image data of a PNG fed a row at a time (each with its filter byte),
// so a large one never stands whole in memory.
class Deflater {
 public:
  // zlib's form, as PNG holds it, or gzip's.
  explicit Deflater(bool gzip = false) {
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    // A throw here skips the destructor, so deflateEnd runs only on a stream that started.
    if (::deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 16 + MAX_WBITS : MAX_WBITS, 8,
                       Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("zlib would not start");
  }
  ~Deflater() { ::deflateEnd(&stream_); }
  // A copy would share zlib's internal state, and both destructors would then end it.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void add(std::span<const std::uint8_t> bytes) { run(bytes.data(), bytes.size(), Z_NO_FLUSH); }
  // Call once and last: Z_FINISH completes the stream, and out_ is moved from. Until then zlib may
  // hold back output for rows already added.
  std::vector<std::uint8_t> finish() {
    run(nullptr, 0, Z_FINISH);
    return std::move(out_);
  }

 private:
  // Runs deflate in rounds of up to 64 KB of output until a round leaves part of the buffer
  // unused, which shows that zlib has nothing more to write for now.
  void run(const std::uint8_t* data, std::size_t size, int flush) {
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    std::array<std::uint8_t, 64 * 1024> buffer{};
    do {
      stream_.next_out = buffer.data();
      stream_.avail_out = static_cast<uInt>(buffer.size());
      // Z_BUF_ERROR is let through, as it only says that no progress was possible, for example
      // when the round before filled the buffer exactly and nothing was left.
      if (::deflate(&stream_, flush) == Z_STREAM_ERROR) throw std::runtime_error("zlib failed");
      out_.insert(out_.end(), buffer.data(), buffer.data() + (buffer.size() - stream_.avail_out));
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && stream_.avail_in != 0));
  }

  z_stream stream_{};
  std::vector<std::uint8_t> out_;
};

// What make_png puts in the header and the optional chunks. The palette holds three bytes an entry
// (red, green, blue), and transparency one alpha byte for each palette entry; left empty, their
// chunks are not written.
struct PngForm {
  std::uint32_t width;
  std::uint32_t height;
  std::uint8_t depth;
  std::uint8_t colour;  // 0 grey, 2 RGB, 3 palette, 6 RGBA
  bool interlaced = false;
  std::vector<std::uint8_t> palette{};
  std::vector<std::uint8_t> transparency{};
};

// The pixel at (x, y) as samples of the form's depth, packed into a row.
using Samples = std::vector<std::uint32_t> (*)(std::uint32_t x, std::uint32_t y);

// Builds one row from every dx-th pixel starting at x0; a picture without interlacing uses 0 and
// 1. Nine one-bit pixels give 3 bytes: the filter byte, a full byte, and one for the ninth pixel.
std::vector<std::uint8_t> packed_row(const PngForm& form, Samples samples, std::uint32_t y, std::uint32_t x0,
                                     std::uint32_t dx) {
  std::vector<std::uint8_t> row{0};  // no filter
  std::uint32_t bits = 0;
  int filled = 0;
  for (std::uint32_t x = x0; x < form.width; x += dx) {
    for (const std::uint32_t sample : samples(x, y)) {
      // Samples of 16 bits are whole bytes, high one first, so they go round the bit buffer, which
      // is emptied only at exactly 8 bits.
      if (form.depth == 16) {
        row.push_back(static_cast<std::uint8_t>(sample >> 8));
        row.push_back(static_cast<std::uint8_t>(sample));
        continue;
      }
      // Shifting in from the right leaves the leftmost pixel in the high bits, and the mask keeps
      // a sample that is too large out of its neighbours. At depth 4 the samples 1 and 2 make
      // 0x12.
      bits = (bits << form.depth) | (sample & ((1u << form.depth) - 1));
      filled += form.depth;
      // Equality is enough because the depths 1, 2, 4 and 8 divide 8.
      if (filled == 8) {
        row.push_back(static_cast<std::uint8_t>(bits));
        bits = 0;
        filled = 0;
      }
    }
  }
  // Pads the last byte with zero bits on the right: at depth 4 and width 5, a fifth sample of 1
  // becomes 0x10.
  if (filled > 0) row.push_back(static_cast<std::uint8_t>(bits << (8 - filled)));
  return row;
}

// The chunk order matters: PNG wants the palette before its transparency, and both before the
// image data.
std::vector<std::uint8_t> make_png(const PngForm& form, Samples samples) {
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put_u32(header, form.width);
  put_u32(header, form.height);
  // The two zeros are the compression and filter methods, for which PNG defines no other value.
  header.insert(header.end(), {form.depth, form.colour, 0, 0, std::uint8_t(form.interlaced ? 1 : 0)});
  put_chunk(png, "IHDR", header);
  if (!form.palette.empty()) put_chunk(png, "PLTE", form.palette);
  if (!form.transparency.empty()) put_chunk(png, "tRNS", form.transparency);
  // One zlib stream carries the rows of all passes, one after the other.
  Deflater data;
  if (form.interlaced) {
    // Adam7: the seven passes, each a smaller picture of its own.
    constexpr std::array<std::array<std::uint32_t, 4>, 7> passes{
        {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};
    // Each entry is the first column and row, then the steps. In a picture 10 pixels wide and
    // high, {4, 0, 8, 8} takes x = 4 alone from rows 0 and 8.
    for (const auto& [x0, y0, dx, dy] : passes) {
      // A pass without columns must add nothing, not even filter bytes. One without rows needs no
      // test, as the loop below does not start.
      if (x0 >= form.width) continue;
      for (std::uint32_t y = y0; y < form.height; y += dy) data.add(packed_row(form, samples, y, x0, dx));
    }
  } else {
    for (std::uint32_t y = 0; y < form.height; ++y) data.add(packed_row(form, samples, y, 0, 1));
  }
  put_chunk(png, "IDAT", data.finish());
  put_chunk(png, "IEND", {});
  return png;
}

// Encodes a gradient over constant blue. Only the JPEG branch uses quality; the PNG branch passes
// the row stride, width * 3, in its place.
std::vector<std::uint8_t> stb_written(bool jpeg, int width, int height, int quality) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Dividing by the full width keeps red below 255: in a picture 12 wide the last column gets
      // 11 * 255 / 12 = 233.
      rgb.insert(rgb.end(),
                 {std::uint8_t(x * 255 / width), std::uint8_t(y * 255 / height), std::uint8_t(90)});
    }
  }
  std::vector<std::uint8_t> out;
  // stb may hand over its output in several pieces, so each call appends to the vector passed as
  // context.
  const auto append = [](void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  };
  if (jpeg) {
    stbi_write_jpg_to_func(append, &out, width, height, 3, rgb.data(), quality);
  } else {
    stbi_write_png_to_func(append, &out, width, height, 3, rgb.data(), width * 3);
  }
  return out;
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return {text.begin(), text.end()};
}

// "vakro vakro …", `length` characters.
std::string words(std::size_t length) {
  std::string text;
  // The index walks the six characters, space included, and may stop inside a word: length 8 gives
  // "vakro va".
  for (std::size_t i = 0; text.size() < length; ++i) text += "vakro "[i % 6];
  return text;
}

}  // namespace

std::vector<std::uint8_t> black_png(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put_u32(header, width);
  put_u32(header, height);
  // Depth 1 and colour 0 (grey), then compression, filter and interlace all 0.
  header.insert(header.end(), {1, 0, 0, 0, 0});
  put_chunk(png, "IHDR", header);
  // Every row the same: its filter byte and the bits of black pixels.
  const std::vector<std::uint8_t> row(1 + (std::size_t(width) + 7) / 8, 0);
  Deflater data;
  // At width 30000 the row is 1 + 3750 = 3751 bytes, and it is the only one held while zlib
  // receives it again for each line.
  for (std::uint32_t y = 0; y < height; ++y) data.add(row);
  put_chunk(png, "IDAT", data.finish());
  put_chunk(png, "IEND", {});
  return png;
}

// The drawn size is just 512 × 512; the cost lies in the size that the inner PNG's own header
// states.
std::string embedded_raster_svg() {
  return fmt::format(
      R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="512" )"
      R"(height="512" viewBox="0 0 512 512"><image width="512" height="512" )"
      R"(xlink:href="data:image/png;base64,{}"/></svg>)",
      base64_encode(black_png(30000, 30000)));
}

std::string long_text_svg() {
  return fmt::format(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">)"
      R"(<text x="10" y="20" font-size="12">{}</text></svg>)",
      words(20000));
}

// Text inside defs is drawn only through the references. They stand 10 units apart, so the last of
// 50 has y = 490, still within the view.
std::string used_text_svg(int uses) {
  std::string drawn;
  for (int i = 0; i < uses; ++i) drawn += fmt::format(R"(<use href="#t" y="{}"/>)", i * 10);
  return fmt::format(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">)"
      R"(<defs><text id="t" x="0" y="10" font-size="8">{}</text></defs>{}</svg>)",
      words(1800), drawn);
}

// Rectangles stand 20 to a row: number 45 lands at x = 5 * 25 = 125, y = 2 * 50 = 100. The last
// row of 200 is at y = 450, inside the view.
std::string pattern_text_svg(int rectangles) {
  std::string filled;
  for (int i = 0; i < rectangles; ++i) {
    // The svg delimiter is needed because url(#p)" contains the )" that would end a plain raw
    // string.
    filled += fmt::format(R"svg(<rect x="{}" y="{}" width="20" height="20" fill="url(#p)"/>)svg", i % 20 * 25,
                          i / 20 * 50);
  }
  return fmt::format(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">)"
      R"(<defs><pattern id="p" width="64" height="64" patternUnits="userSpaceOnUse">)"
      R"(<text x="0" y="10" font-size="8">{}</text></pattern></defs>{}</svg>)",
      words(1800), filled);
}

// The filter's region is given in fractions of the filled box, so the noise covers the whole
// rectangle.
std::string endless_noise_svg() {
  return R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">)svg"
         R"svg(<filter id="f" x="0" y="0" width="1" height="1">)svg"
         R"svg(<feTurbulence baseFrequency="0.05" numOctaves="1000000000"/></filter>)svg"
         R"svg(<rect width="512" height="512" filter="url(#f)"/></svg>)svg";
}

std::string large_convolution_svg(int order) {
  std::string kernel;
  // A digit and a space for each number: order 300 needs 179,999 characters of the 180,000
  // reserved.
  kernel.reserve(std::size_t(order) * order * 2);
  for (int i = 0; i < order * order; ++i) kernel += i == 0 ? "1" : " 1";
  return fmt::format(
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">)svg"
      R"svg(<filter id="f"><feConvolveMatrix order="{}" kernelMatrix="{}"/></filter>)svg"
      R"svg(<rect width="512" height="512" fill="#3366ff" filter="url(#f)"/></svg>)svg",
      order, kernel);
}

std::vector<std::uint8_t> gzipped(std::string_view text) {
  Deflater data(true);
  data.add(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return data.finish();
}

// The odd sizes reach the edges of the packing: nine one-bit pixels leave one bit over, five
// four-bit pixels leave half a byte, and 10 × 10 does not divide evenly into the interlace passes.
std::vector<Sample> picture_seeds() {
  return {
      {"rgba.png", make_png({.width = 8, .height = 8, .depth = 8, .colour = 6},
                            [](std::uint32_t x, std::uint32_t y) {
                              // The largest values are 7 * 32 = 224 and (7 + 7) * 16 = 224, so
                              // each sample fits 8 bits; alpha starts at 0 in the top left corner.
                              return std::vector<std::uint32_t>{x * 32, y * 32, 200, (x + y) * 16};
                            })},
      {"grey-1bit.png",
       make_png({.width = 9, .height = 7, .depth = 1, .colour = 0},
                [](std::uint32_t x, std::uint32_t y) { return std::vector<std::uint32_t>{(x + y) % 2}; })},
      {"palette-4bit.png",
       make_png({.width = 5,
                 .height = 5,
                 .depth = 4,
                 .colour = 3,
                 .palette = {255, 0, 0, 0, 255, 0, 0, 0, 255},
                 .transparency = {255, 128, 0}},
                [](std::uint32_t x, std::uint32_t y) { return std::vector<std::uint32_t>{(x + y) % 3}; })},
      {"rgb-16bit.png", make_png({.width = 4, .height = 3, .depth = 16, .colour = 2},
                                 [](std::uint32_t x, std::uint32_t y) {
                                   // The peaks, 48000 and 40000, stay within 16 bits.
                                   return std::vector<std::uint32_t>{x * 16000, y * 20000, 65535};
                                 })},
      {"interlaced.png", make_png({.width = 10, .height = 10, .depth = 8, .colour = 6, .interlaced = true},
                                  [](std::uint32_t x, std::uint32_t y) {
                                    return std::vector<std::uint32_t>{x * 25, y * 25, 128, 255};
                                  })},
      {"stb.png", stb_written(false, 12, 6, 0)},
      {"colour.jpg", stb_written(true, 16, 16, 90)},
      {"odd-size.jpg", stb_written(true, 13, 7, 20)},
      {"embedded-raster.svg", bytes_of(embedded_raster_svg())},
      {"long-text.svg", bytes_of(long_text_svg())},
      {"long-text.svgz", gzipped(long_text_svg())},
      {"used-text.svg", bytes_of(used_text_svg())},
      {"pattern-text.svg", bytes_of(pattern_text_svg())},
      {"convolution-300.svg", bytes_of(large_convolution_svg())},
  };
}

}  // namespace vakro::pictures
