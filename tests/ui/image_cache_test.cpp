/*
 * Exercises picture decoding and the cache that turns decoded pictures into textures, mostly with
 * pictures encoded in memory by the helpers here. The first tests call the decoder directly and
 * compare sizes, pixels and error texts. The `PictureCache` tests run a real `ImageCache` against
 * fake texture functions that count and record what they are asked: `load` queues a decode on the
 * cache's own thread, a callback counts the finished decode, and `create_textures`, called on the
 * test's thread, uploads it. That order lets a test stop between decode and upload and look at the
 * state. The last tests drive whole passes through a headless window and check that the next pass
 * gets asked for.
 */
#include "ui/toolkit/image_cache.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// jpeglib.h needs FILE declared before it.
#include <jpeglib.h>

#include "base/embedded.h"
#include "base/log.h"
#include "ui/toolkit/headless.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/prebuilt_pictures.h"
#include "ui/toolkit/svg_decode.h"

namespace vakro::ui {
namespace {

// Encodes four-channel pixels through stb_image_write. `rgba` must hold width × height × 4 bytes,
// since the writer reads through a bare pointer and can't check. PNG gives the pixels back
// exactly; JPEG at quality 90 is lossy and drops the alpha, so the tests compare JPEGs by size or
// within a tolerance.
std::vector<std::uint8_t> encode(bool jpeg, int width, int height, const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> out;
  // stb calls this with the output a piece at a time, so it has to append. It captures nothing
  // because stb takes a plain function pointer; the vector travels through `context` instead.
  auto append = [](void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  };
  if (jpeg) {
    stbi_write_jpg_to_func(append, &out, width, height, 4, rgba.data(), 90);
  } else {
    // The last argument is the distance between rows in bytes: the rows are packed without
    // padding.
    stbi_write_png_to_func(append, &out, width, height, 4, rgba.data(), width * 4);
  }
  return out;
}

// A view, not a copy: the text must outlive the returned span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ImageDecoding, PngThroughStbImageAndJpegThroughLibjpeg) {
  // The third pixel is blue with alpha 0 and the second row has alphas 4, 8 and 12. A trip through
  // premultiplied colour would lose those colours, so the exact comparison below also shows that
  // the decoder leaves them straight.
  const std::vector<std::uint8_t> pixels{255, 0, 0, 255, 0, 255, 0, 128, 0, 0,  255, 0,
                                         1,   2, 3, 4,   5, 6,   7, 8,   9, 10, 11,  12};
  const auto png = decode_image(encode(false, 3, 2, pixels), "bytes://a.png", {});
  ASSERT_TRUE(png.has_value()) << png.error();
  EXPECT_EQ(png->width, 3);
  EXPECT_EQ(png->height, 2);
  EXPECT_EQ(png->rgba, pixels);
  // 16 × 8 pixels of four bytes, 512 in all. The decoded picture has four channels though a JPEG
  // stores no alpha; the values are left unchecked because the format is lossy.
  const auto jpeg =
      decode_image(encode(true, 16, 8, std::vector<std::uint8_t>(16 * 8 * 4, 200)), "x.jpg", {});
  ASSERT_TRUE(jpeg.has_value());
  EXPECT_EQ(jpeg->width, 16);
  EXPECT_EQ(jpeg->rgba.size(), 16u * 8 * 4);
}

TEST(ImageDecoding, SvgThroughLibrsvgInStraightColour) {
  constexpr std::string_view svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
      R"(<rect width="10" height="5" fill="#ff0000"/><rect y="5" width="10" height="5" fill="#0000ff" fill-opacity="0.5"/></svg>)";
  const auto image = decode_image(bytes_of(svg), "bytes://icon.svg", {});
  ASSERT_TRUE(image.has_value()) << image.error();
  EXPECT_EQ(image->width, 10);
  EXPECT_EQ((std::vector<std::uint8_t>(image->rgba.begin(), image->rgba.begin() + 4)),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));
  // Column 3 of row 7, in the lower, half transparent rectangle: pixel 73, byte 292. librsvg draws
  // premultiplied, where this blue would be about 128; the decoder has to divide the alpha out
  // again to give 255. An opacity of 0.5 is 127.5 of 255, hence the tolerance of one.
  const auto* blue = &image->rgba[(7 * 10 + 3) * 4];
  EXPECT_EQ(blue[2], 255);  // not darkened by its alpha
  EXPECT_NEAR(blue[3], 128, 1);
  // The last argument is the size the picture is drawn at. An SVG is drawn afresh at that size, so
  // it can grow from 10 to 32, where a PNG stays at its own size.
  const auto scaled = decode_image(bytes_of(svg), "bytes://icon.svg", {}, Vec2{32, 32});
  ASSERT_TRUE(scaled.has_value());
  EXPECT_EQ(scaled->width, 32);
}

// The build drew the window's own SVGs with rsvg-convert: each must be the
// picture librsvg draws at that size, as the window drew it before.
TEST(ImageDecoding, ThePixelsDrawnAtBuildTimeAreTheSvgsAsLibrsvgDrawsThem) {
  // An empty list would let the loop below pass without comparing anything.
  const std::span<const PrebuiltPicture> pictures = PrebuiltPictures::window().all();
  ASSERT_FALSE(pictures.empty());
  for (const PrebuiltPicture& picture : pictures) {
    SCOPED_TRACE(::testing::Message() << picture.width << " × " << picture.height << ", "
                                      << vakro::as_text(picture.svg).substr(0, 80));
    // Drawn at the size recorded with the prebuilt PNG, so both sides have the same dimensions and
    // can be compared byte for byte, with no tolerance.
    const auto drawn = decode_svg(picture.svg, {}, Vec2{float(picture.width), float(picture.height)});
    const auto prebuilt = decode_raster(picture.png, {});
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    ASSERT_TRUE(prebuilt.has_value()) << prebuilt.error();
    EXPECT_EQ(prebuilt->width, picture.width);
    EXPECT_EQ(prebuilt->height, picture.height);
    EXPECT_TRUE(prebuilt->rgba == drawn->rgba);
  }
}

TEST(ImageDecoding, PixelCapsRefuseBeforeDecoding) {
  auto png = encode(false, 2, 2, std::vector<std::uint8_t>(16, 9));
  // IHDR's width and height at bytes 16 and 20: claim 60000 × 60000.
  for (const std::size_t at : {16u, 20u}) {
    // 60000 is 0xEA60, written big-endian as 00 00 EA 60. The data behind the header still holds 2
    // × 2 pixels; believing the claim would mean a buffer of 60000 × 60000 × 4 bytes, over 14 GB.
    png[at] = 0;
    png[at + 1] = 0;
    png[at + 2] = 0xEA;
    png[at + 3] = 0x60;
  }
  EXPECT_FALSE(decode_image(png, "bytes://huge.png", {}).has_value());
  ImageLimits small;
  // 20 × 20 is 400 pixels, four times this cap, though far below what the default limits let
  // through.
  small.max_pixels = 100;
  const auto capped = decode_image(encode(false, 20, 20, std::vector<std::uint8_t>(1600, 1)), "a.png", small);
  ASSERT_FALSE(capped.has_value());
  // The whole text is compared, so a change of wording in the decoder has to be made here too, and
  // in the failure texts that the cache tests look for.
  EXPECT_EQ(capped.error(), "the image is too large (20 × 20 pixels)");
  constexpr std::string_view giant =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="100000" height="10"/>)";
  EXPECT_FALSE(decode_image(bytes_of(giant), "bytes://giant.svg", {}).has_value());
  EXPECT_FALSE(decode_image({}, "bytes://empty.png", {}).has_value());
}

// librsvg's messages came with libxml2's line feed, and the log took an
// empty line after each failed picture.
TEST(ImageDecoding, ErrorTextsEndWithoutALineBreak) {
  const auto text = [](std::string_view svg) { return std::vector<std::uint8_t>(svg.begin(), svg.end()); };
  auto truncated_png = encode(false, 8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 7));
  // Half the file is gone, so the decoder meets the end of its data too early.
  truncated_png.resize(truncated_png.size() / 2);
  const struct {
    const char* name;
    std::string_view uri;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"not XML", "bytes://a.svg", text("<svg <rect")},
      {"mismatched tags", "bytes://b.svg",
       text(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><g></svg>)")},
      {"truncated PNG", "bytes://c.png", truncated_png},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_image(c.bytes, c.uri, {});
    ASSERT_FALSE(decoded.has_value()) << c.name;
    EXPECT_FALSE(decoded.error().empty()) << c.name;
    EXPECT_FALSE(decoded.error().ends_with('\n') || decoded.error().ends_with(' '))
        << c.name << ": " << decoded.error();
  }
}

TEST(ImageDecoding, LargePicturesAreScaledDownToTheirDrawnSize) {
  // Left half opaque red, right half a transparent green that must not
  // bleed into the average.
  std::vector<std::uint8_t> rgba;
  // Red and green differ, and the green has alpha 0, so an average that ignored alpha would show
  // green in the result.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 400; ++x) {
      const bool left = x < 200;
      rgba.insert(rgba.end(), {std::uint8_t(left ? 255 : 0), std::uint8_t(left ? 0 : 255), 0,
                               std::uint8_t(left ? 255 : 0)});
    }
  }
  const auto png = encode(false, 400, 200, rgba);
  // The box is 100 × 100 and the picture 400 × 200: the width needs a factor of 1/4, the height
  // 1/2. The smaller one wins, which gives 100 × 50.
  const auto fitted = decode_image(png, "a.png", {}, Vec2{100, 100});
  ASSERT_TRUE(fitted.has_value());
  EXPECT_EQ(fitted->width, 100);  // the aspect kept
  EXPECT_EQ(fitted->height, 50);
  const auto natural = decode_image(png, "a.png", {}, Vec2{1000, 1000});  // never scaled up
  EXPECT_EQ(natural->width, 400);
  // Each of the two pixels averages a block of 200 × 200. The right block has no alpha at all, so
  // there is no colour to weigh and the result is zero throughout rather than green.
  const DecodedImage two = scale_down({400, 200, rgba}, 2, 1);
  EXPECT_EQ(two.rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 0, 0}));
  // The alpha is the mean of 255 and 0, 127.5, rounded to 128. The colour is weighted by alpha, so
  // the red stays 255; a plain mean would have given half red and half green.
  const DecodedImage one = scale_down({400, 200, rgba}, 1, 1);
  EXPECT_EQ(one.rgba, (std::vector<std::uint8_t>{255, 0, 0, 128}));  // red, half covered
}

// A JPEG written by libjpeg, for the colour spaces stb_image_write cannot
// write: `components` channels a pixel in `given`, stored as `stored`.
std::vector<std::uint8_t> libjpeg_encode(int width, int height, int components, J_COLOR_SPACE given,
                                         J_COLOR_SPACE stored, const std::vector<std::uint8_t>& pixels,
                                         bool adobe_marker = true) {
  // Both structs must stay alive until `jpeg_destroy_compress`, as `info` points to `errors`. The
  // standard error handler ends the process on a fatal error, so a wrong combination of arguments
  // stops the whole test program rather than failing one test.
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer, replaces it as the output grows, and leaves the final address
  // and size in these two variables when compression finishes. The caller owns it and must free
  // it.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = given;
  // The order counts: the defaults are derived from `in_color_space`, so that is set before, and
  // they overwrite the stored colour space, so `jpeg_set_colorspace` comes after.
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, stored);
  // `jpeg_set_colorspace` turns this marker on for CMYK and YCCK, so it can only be cleared
  // afterwards. Without it a reader isn't told how the four channels are meant.
  if (!adobe_marker) info.write_Adobe_marker = FALSE;
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // libjpeg's row type isn't const, but compressing only reads the row. `next_scanline` is
    // advanced by `jpeg_write_scanlines`, which is what ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(&pixels[std::size_t(info.next_scanline) * width * components]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // Copied before the free below; `jpeg_destroy_compress` leaves the memory buffer to the caller.
  std::vector<std::uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

// A smooth colour field: red across, green down, blue against both.
std::vector<std::uint8_t> colour_field(int width, int height, int components) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Divided by one less than the width so that the last column reaches 255 exactly: at width
      // 1600, column 1599 gives 255. Width and height must both be at least 2, or this divides by
      // zero.
      const auto across = std::uint8_t(x * 255 / (width - 1));
      const auto down = std::uint8_t(y * 255 / (height - 1));
      // Blue runs from 255 in the top left corner to 0 in the bottom right. `components` picks how
      // many of these four values are stored, so it must not exceed 4; with 1 the result is a grey
      // ramp from left to right.
      const std::uint8_t pixel[4] = {across, down, std::uint8_t(255 - (across + down) / 2), 255};
      pixels.insert(pixels.end(), pixel, pixel + components);
    }
  }
  return pixels;
}

// What the decoder gave before JPEGs decoded at their scale: stb_image's
// whole picture, scaled down.
DecodedImage whole_then_scaled(const std::vector<std::uint8_t>& jpeg, int width, int height) {
  int w = 0, h = 0, channels = 0;
  unsigned char* pixels =
      stbi_load_from_memory(jpeg.data(), static_cast<int>(jpeg.size()), &w, &h, &channels, 4);
  // An empty picture differs in size from a decoded one, so `largest_difference` answers 256 and
  // the comparison fails instead of passing unnoticed.
  if (pixels == nullptr) return {};
  DecodedImage whole{w, h, std::vector<std::uint8_t>(pixels, pixels + std::size_t(w) * h * 4)};
  stbi_image_free(pixels);
  return scale_down(whole, width, height);
}

// The largest gap between two bytes at the same place, 0 to 255. Pictures of different sizes give
// 256, more than two bytes can differ by, so a check against a smaller tolerance fails for them
// too.
int largest_difference(const DecodedImage& a, const DecodedImage& b) {
  if (a.rgba.size() != b.rgba.size()) return 256;
  int largest = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i)
    largest = std::max(largest, std::abs(a.rgba[i] - b.rgba[i]));
  return largest;
}

TEST(ImageDecoding, JpegsDecodeAtTheScaleTheyAreDrawn) {
  constexpr int kWidth = 1600, kHeight = 1000;
  const std::vector<std::uint8_t> rgb = colour_field(kWidth, kHeight, 3);
  const std::vector<std::uint8_t> grey = colour_field(kWidth, kHeight, 1);
  std::vector<std::uint8_t> cmyk;  // stored inverted, as Adobe writes it
  // `at / 3` is the pixel's index and the remainder by `kWidth` its column, so the fourth channel
  // falls from 255 at the left to 56 at the right: column 800 gives 255 - 100 = 155. It varies so
  // that a decoder which ignores or misreads it shows a difference.
  for (std::size_t at = 0; at < rgb.size(); at += 3)
    cmyk.insert(cmyk.end(), {rgb[at], rgb[at + 1], rgb[at + 2], std::uint8_t(255 - at / 3 % kWidth / 8)});
  const struct {
    const char* name;
    std::vector<std::uint8_t> jpeg;
  } pictures[] = {
      {"YCbCr, colour at half size", encode(true, kWidth, kHeight, colour_field(kWidth, kHeight, 4))},
      {"grey", libjpeg_encode(kWidth, kHeight, 1, JCS_GRAYSCALE, JCS_GRAYSCALE, grey)},
      {"Adobe CMYK", libjpeg_encode(kWidth, kHeight, 4, JCS_CMYK, JCS_CMYK, cmyk)},
      {"Adobe YCCK", libjpeg_encode(kWidth, kHeight, 4, JCS_CMYK, JCS_YCCK, cmyk)},
      // Read as YCbCr, the fourth channel left out.
      {"four channels, no Adobe marker", libjpeg_encode(kWidth, kHeight, 4, JCS_CMYK, JCS_CMYK, cmyk, false)},
  };
  // `drawn` is the box asked for, the other two the size expected. For 300 × 300 the width
  // decides: 1000 × 300 / 1600 is 187.5, rounded to 188. For 1500 × 2000 the height comes to
  // 937.5, so 938, and as seven eighths would be 1400 wide, the JPEG has to be decoded whole.
  const struct {
    Vec2 drawn;
    int width;
    int height;
  } sizes[] = {
      {{200, 125}, 200, 125},  // an eighth exactly
      {{300, 300}, 300, 188},  // a quarter, then the box filter
      {{1500, 2000}, 1500, 938},
  };
  for (const auto& picture : pictures) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(testing::Message() << picture.name << " at " << size.width << " × " << size.height);
      const auto decoded = decode_image(picture.jpeg, "bytes://shot.jpg", {}, size.drawn);
      ASSERT_TRUE(decoded.has_value()) << decoded.error();
      EXPECT_EQ(decoded->width, size.width);
      EXPECT_EQ(decoded->height, size.height);
      // Decoding at a reduced scale and averaging the whole picture are different sums, so a few
      // levels of difference are allowed. A wrong colour conversion or a shifted picture would go
      // well beyond 3 on these ramps.
      EXPECT_LE(largest_difference(*decoded, whole_then_scaled(picture.jpeg, size.width, size.height)), 3);
    }
  }
  // Drawn at its own size or larger, the whole picture.
  const auto whole = decode_image(pictures[0].jpeg, "bytes://shot.jpg", {}, Vec2{kWidth, 5000});
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->width, kWidth);
  EXPECT_LE(largest_difference(*whole, whole_then_scaled(pictures[0].jpeg, kWidth, kHeight)), 3);
}

// The answer is the smallest n from 1 to 8 for which width × n / 8 and height × n / 8, both
// rounded up as libjpeg does, reach the target. For 4000 × 100 one eighth gives 500 × 13: enough
// for a height of 13, one short for 14, which therefore takes two. Too small an n would force the
// picture to be scaled up afterwards.
TEST(ImageDecoding, AJpegIsDecodedAtTheFewestEighthsThatStillCoverItsTarget) {
  const struct {
    int width, height, target_width, target_height, eighths;
  } cases[] = {
      {2560, 1600, 200, 125, 1},    // 320 × 200
      {1000, 1000, 125, 125, 1},    // exactly an eighth
      {1000, 1000, 126, 126, 2},    // an eighth falls one short
      {1001, 1001, 126, 126, 1},    // libjpeg rounds 125.125 up
      {1600, 1000, 300, 188, 2},    // 400 × 250
      {100, 10, 50, 5, 4},          // exactly a half
      {800, 600, 700, 525, 7},      // exactly seven eighths
      {800, 600, 701, 525, 8},      // more than seven eighths: whole
      {4000, 100, 500, 13, 1},      // the short side decides too: 500 × 13
      {4000, 100, 500, 14, 2},      //
      {2560, 1600, 2560, 1600, 8},  // drawn at its own size
      {5, 3, 1, 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jpeg_scale_eighths(c.width, c.height, c.target_width, c.target_height), c.eighths)
        << c.width << " × " << c.height << " for " << c.target_width << " × " << c.target_height;
  }
}

// A JPEG in `jpeg` with the byte `offset` bytes into its first `marker`
// segment (counted from the marker's FF) set to `value`.
std::vector<std::uint8_t> with_segment_byte(std::vector<std::uint8_t> jpeg, std::uint8_t marker,
                                            std::size_t offset, std::uint8_t value) {
  // Starts behind the two bytes of the start marker. The bound keeps the write inside the data,
  // and `offset` must be at least 1 for the look at `i + 1` to be inside too. `jpeg` is a copy, so
  // one source can serve several cases.
  for (std::size_t i = 2; i + offset < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) {
      jpeg[i + offset] = value;
      return jpeg;
    }
  }
  // Reported here because the picture comes back unchanged, and the caller would otherwise fail
  // later for a reason that is hard to trace.
  ADD_FAILURE() << "no marker " << int(marker);
  return jpeg;
}

std::vector<std::uint8_t> corrupt_jpegs_source() {
  return encode(true, 64, 48, std::vector<std::uint8_t>(64 * 48 * 4, 150));
}

// Faults libjpeg cannot read past fail the picture with its reason, at any
// drawn size; none reaches standard error as a warning would.
TEST(ImageDecoding, ACorruptJpegFailsWithLibjpegsReason) {
  const std::vector<std::uint8_t> jpeg = corrupt_jpegs_source();
  // Offsets count the marker's two bytes and the two of the segment's length, so the content
  // starts at 4. In the frame header (C0) that is the sample precision, with the number of
  // components at 9. In the scan header (DA) byte 6 names the first component's two Huffman
  // tables, here 3 and 3. In a quantization table (DB) the low half of byte 4 is the table's
  // index, for which only 0 to 3 exist.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string_view error;
  } cases[] = {
      {"twelve-bit samples", with_segment_byte(jpeg, 0xC0, 4, 12), "Unsupported JPEG data precision 12"},
      {"no components", with_segment_byte(jpeg, 0xC0, 9, 0), "Empty JPEG image"},
      {"a scan of a Huffman table never defined", with_segment_byte(jpeg, 0xDA, 6, 0x33),
       "Huffman table 0x03 was not defined"},
      {"a quantization table beyond the four", with_segment_byte(jpeg, 0xDB, 4, 0x07), "Bogus DQT index 7"},
      {"only its first bytes", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 40), ""},
  };
  for (const auto& c : cases) {
    // Run without a drawn size and with a quarter of the picture's own, because a small target
    // takes the reduced scale, and both ways must report the same reason.
    for (const std::optional<Vec2> drawn : {std::optional<Vec2>(), std::optional<Vec2>(Vec2{16, 12})}) {
      SCOPED_TRACE(testing::Message() << c.name << (drawn ? " drawn small" : ""));
      // The capture is closed before the ASSERT below, which leaves the test when it fails.
      // googletest allows one open capture of standard error at a time, so one left behind would
      // break the next.
      testing::internal::CaptureStderr();
      const auto decoded = decode_image(c.bytes, "bytes://broken.jpg", {}, drawn);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      ASSERT_FALSE(decoded.has_value());
      EXPECT_NE(decoded.error().find(c.error), std::string::npos) << decoded.error();
      EXPECT_FALSE(decoded.error().ends_with('\n') || decoded.error().ends_with(' ')) << decoded.error();
    }
  }
  // Damage inside the picture's data is read past, as before: the picture
  // is shown as far as it decodes, without a word on standard error.
  std::vector<std::uint8_t> damaged = jpeg;
  // Overwrites twenty bytes and leaves the last twenty, so the end marker survives. 0x55 is not
  // 0xFF, so the damage can't be taken for a marker.
  for (std::size_t i = damaged.size() - 40; i < damaged.size() - 20; ++i) damaged[i] = 0x55;
  testing::internal::CaptureStderr();
  const auto shown = decode_image(damaged, "bytes://damaged.jpg", {});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(shown.has_value()) << shown.error();
  EXPECT_EQ(shown->width, 64);
}

// One value throughout, so the file is small however large the picture it decodes to; the cache
// tests choose `side` for the size of the upload.
std::vector<std::uint8_t> square_png(int side) {
  return encode(false, side, side, std::vector<std::uint8_t>(std::size_t(side) * side * 4, 90));
}

// A band of rows as the cache handed it over.
struct Band {
  ImTextureID texture;
  int width;
  int height;
  // The first row of the band; `end` is the row after its last, so the next band starts where this
  // one ended.
  int begin;
  int end;
};

// Runs an `ImageCache` without a graphics device. Its texture functions hand out rising numbers as
// handles and note each call, so a test can tell which texture got which rows and whether it was
// freed. `created_` and `destroyed_` run on when a test replaces the cache, so the two must be
// equal once no cache holds a texture.
class PictureCache : public ::testing::Test {
 protected:
  // Atomic because the callback raises it from the decode thread while a test polls it.
  std::atomic<int> decoded_{0};
  int created_ = 0;  // textures made, whole or empty for bands
  int destroyed_ = 0;
  int whole_ = 0;  // made through `create`
  std::vector<ImTextureID> allocated_;
  std::vector<ImTextureID> freed_;
  std::vector<Band> bands_;
  std::optional<ImageCache> cache_;  // last: its textures are freed into the counters above

  PictureCache() { make_cache(); }
  // Replacing a cache destroys the old one first, which frees its textures through the functions
  // set here earlier. The new cache knows none of them, so they are set again before the first
  // `load`.
  void make_cache() {
    cache_.emplace();
    cache_->set_on_decoded([this] { ++decoded_; });
    cache_->set_texture_functions(
        {.create =
             [this](const DecodedImage&) {
               ++whole_;
               // Raised before it is used, so the first handle is 1. A handle of 0 would be null,
               // which the tests read as an entry without a texture.
               return reinterpret_cast<ImTextureID>(std::intptr_t(++created_));
             },
         .destroy =
             [this](ImTextureID texture) {
               ++destroyed_;
               freed_.push_back(texture);
             },
         .allocate =
             [this](int, int) {
               // Shares its numbering with `create`, so a handle stands for one texture throughout
               // a test, whichever function made it.
               allocated_.push_back(reinterpret_cast<ImTextureID>(std::intptr_t(++created_)));
               return allocated_.back();
             },
         .upload_rows =
             [this](ImTextureID texture, const DecodedImage& image, int begin, int end) {
               // Each band comes with the whole picture, and `begin` and `end` say which rows to
               // take from it.
               ASSERT_EQ(image.rgba.size(), std::size_t(image.width) * image.height * 4);
               bands_.push_back({texture, image.width, image.height, begin, end});
             }});
  }
  // Waits for the decode thread, then makes every texture.
  void settle() {
    // `busy` covers uploads as well as decodes, so the loop has to make textures while it waits or
    // it would not end. It gives up after 60000 rounds, about a minute of sleep, so a hang becomes
    // a failure.
    for (int i = 0; i < 60000 && cache_->busy(); ++i) {
      cache_->create_textures(std::chrono::seconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(cache_->busy());
  }
  // Makes no textures, unlike `settle`, so the caller finds the decoded picture still waiting for
  // its upload. `count` is the total since `decoded_` was last zero, not the number of new
  // decodes.
  void wait_for_decodes(int count) {
    for (int i = 0; i < 60000 && decoded_ < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(decoded_, count);
  }
  bool freed(ImTextureID texture) const { return std::ranges::find(freed_, texture) != freed_.end(); }
  // The bands of `texture`: each row once, in order, top to bottom.
  void expect_whole_in_order(ImTextureID texture, int width, int height) const {
    // The row the next band must start at. A gap, an overlap or a repeated band breaks the match;
    // bands of other textures are passed over, so their mixing isn't noticed here. Without a
    // single band this stays 0 and the last check fails.
    int next = 0;
    for (const Band& band : bands_) {
      if (band.texture != texture) continue;
      EXPECT_EQ(band.width, width);
      EXPECT_EQ(band.height, height);
      EXPECT_EQ(band.begin, next);
      EXPECT_GT(band.end, band.begin);
      next = band.end;
    }
    EXPECT_EQ(next, height);
  }
};

TEST_F(PictureCache, ARequestReturnsAtOnceAndTheDecodeWakesTheWindow) {
  const auto png = square_png(8);
  const ImageEntry& first = cache_->load("bytes://icon.png", png);
  // Holds even when the decode has already finished, as the texture is made in `create_textures`,
  // which hasn't run yet.
  EXPECT_EQ(first.state, ImageState::Pending);
  EXPECT_EQ(first.texture, nullptr);
  settle();
  EXPECT_GE(decoded_, 1);
  const ImageEntry& ready = cache_->load("bytes://icon.png", png);
  EXPECT_EQ(ready.state, ImageState::Ready);
  EXPECT_EQ(ready.width, 8);
  EXPECT_NE(ready.texture, nullptr);
  cache_->load("bytes://icon.png", png);
  settle();
  EXPECT_EQ(created_, 1);  // decoded and uploaded once
  // Frees the texture within the call, without waiting for another pass.
  cache_->clear();
  EXPECT_EQ(destroyed_, 1);
  EXPECT_EQ(cache_->size(), 0u);
}

// Outside input the decoders must refuse: each ends as a kept failure.
std::vector<std::uint8_t> png_claiming(std::uint32_t width, std::uint32_t height) {
  auto png = encode(false, 2, 2, std::vector<std::uint8_t>(16, 9));
  for (const auto& [at, value] : {std::pair{16u, width}, std::pair{20u, height}}) {
    // Writes the value big-endian, highest byte first: 5000 is 0x1388 and becomes 00 00 13 88.
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  }
  return png;
}
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t keep) {
  // `keep` must not exceed the size, or the data would be padded with zeros instead of cut.
  bytes.resize(keep);
  return bytes;
}
std::vector<std::uint8_t> text_bytes(std::string_view text) {
  return {text.begin(), text.end()};
}
std::vector<std::uint8_t> jpeg_claiming(std::uint16_t width, std::uint16_t height) {
  auto jpeg = encode(true, 16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 120));
  // The bound leaves room for the four writes below. The marker is followed by two bytes of length
  // and one of precision, then the height and the width, in that order. C0 starts a baseline
  // frame, C2 a progressive one.
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {  // the frame header
      jpeg[i + 5] = std::uint8_t(height >> 8);
      jpeg[i + 6] = std::uint8_t(height);
      jpeg[i + 7] = std::uint8_t(width >> 8);
      jpeg[i + 8] = std::uint8_t(width);
      break;
    }
  }
  return jpeg;
}

struct BadPicture {
  const char* name;
  // Different in each row: the cache keeps its entries by uri, so two rows sharing one would leave
  // fewer entries and warnings than the test counts.
  const char* uri;
  std::vector<std::uint8_t> bytes;
  std::string_view error;  // part of the failure's text; empty: the decoder's own words
};

const std::vector<BadPicture>& bad_pictures() {
  // 9000 × 100 is 900,000 pixels, far fewer than the 16 million of 4000 × 4000, yet the first is
  // refused as too large and the second passes the caps, to fail on its missing data. So the
  // length of a side is limited as well as the number of pixels. The PNG cut to 60 bytes keeps its
  // 33 bytes of signature and header, so its size can be read but its pixels can't.
  static const std::vector<BadPicture> pictures{
      {"NotAPicture", "bytes://a.png", text_bytes("not a picture"), ""},
      {"Empty", "bytes://b.png", {}, "the image is empty"},
      {"PngBeyondTheCaps", "bytes://c.png", png_claiming(5000, 5000), "too large (5000 × 5000 pixels)"},
      {"PngBeyondWhatStbTakes", "bytes://c2.png", png_claiming(60000, 60000), ""},
      {"PngWithoutPixels", "bytes://d.png", cut(square_png(64), 60), ""},
      {"PngSaysNoSize", "bytes://e.png", png_claiming(0, 16), ""},
      {"JpegBeyondTheCaps", "bytes://f.jpg", jpeg_claiming(9000, 100), "too large (9000 × 100 pixels)"},
      {"JpegClaimingMoreThanItHolds", "bytes://f2.jpg", jpeg_claiming(4000, 4000),
       "less than its header claims"},
      {"JpegCutShort", "bytes://f3.jpg", cut(encode(true, 16, 16, std::vector<std::uint8_t>(1024, 7)), 40),
       ""},
      {"SvgBeyondTheCaps", "bytes://g.svg",
       text_bytes(R"(<svg xmlns="http://www.w3.org/2000/svg" width="100000" height="10"/>)"), "too large"},
      {"SvgWithoutSize", "bytes://h.svg", text_bytes(R"(<svg xmlns="http://www.w3.org/2000/svg"/>)"),
       "the image has no size"},
      {"BrokenSvg", "bytes://i.svg", text_bytes("<svg <rect"), ""},
  };
  return pictures;
}

TEST_F(PictureCache, BadPicturesFailOnceAndStayFailed) {
  // Has to exist before the first `load`, as the decode thread may log a failure straight away.
  const log::Capture capture;
  for (const BadPicture& picture : bad_pictures()) cache_->load(picture.uri, picture.bytes);
  settle();
  for (const BadPicture& picture : bad_pictures()) {
    // The second request for the same uri and bytes must return the kept failure instead of
    // starting a decode.
    const ImageEntry& entry = cache_->load(picture.uri, picture.bytes);
    EXPECT_EQ(entry.state, ImageState::Failed) << picture.name;
    EXPECT_FALSE(entry.error.empty()) << picture.name;
    EXPECT_NE(entry.error.find(picture.error), std::string::npos) << picture.name << ": " << entry.error;
    EXPECT_EQ(entry.texture, nullptr) << picture.name;
  }
  // Had the second round of requests queued decodes after all, this lets them finish, so that
  // their warnings are in the count below.
  settle();
  EXPECT_EQ(created_, 0);
  std::size_t logged = 0;
  for (const log::Record& record : capture.records()) {
    if (record.target == kImageTarget && record.level == log::Level::Warn) ++logged;
  }
  EXPECT_EQ(logged, bad_pictures().size());  // once each, though asked for twice
  EXPECT_TRUE(capture.contains(log::Level::Warn, kImageTarget,
                               "couldn't decode the picture bytes://c.png: the image is too large"));
}

TEST_F(PictureCache, TexturesAreMadeWithinTheBudgetAtLeastOneAPass) {
  for (int i = 0; i < 3; ++i) cache_->load("bytes://" + std::to_string(i) + ".png", square_png(4 + i));
  for (int i = 0; i < 60000 && decoded_ < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(decoded_, 3);
  // A budget of zero still makes one texture, so a slow machine gets on. The result says whether
  // work is left: true after the first and second of three pictures, false after the third.
  EXPECT_TRUE(cache_->create_textures(std::chrono::nanoseconds(0)));
  EXPECT_EQ(created_, 1);
  EXPECT_TRUE(cache_->create_textures(std::chrono::nanoseconds(0)));
  EXPECT_FALSE(cache_->create_textures(std::chrono::nanoseconds(0)));
  EXPECT_EQ(created_, 3);
  EXPECT_FALSE(cache_->busy());
}

TEST_F(PictureCache, ALargerSizeDecodesAgainAndTheOldPictureStandsMeanwhile) {
  const auto png = square_png(400);
  cache_->load("bytes://shot.png", png, Vec2{50, 50});
  settle();
  EXPECT_EQ(cache_->find("bytes://shot.png")->width, 50);
  // The picture is square, so the box of 200 × 300 gives 200 × 200.
  const ImageEntry& growing = cache_->load("bytes://shot.png", png, Vec2{200, 300});
  EXPECT_EQ(growing.state, ImageState::Ready);  // drawn at 50 until the new decode
  EXPECT_EQ(growing.width, 50);
  settle();
  EXPECT_EQ(cache_->find("bytes://shot.png")->width, 200);
  EXPECT_EQ(destroyed_, 1);                               // the small texture went
  cache_->load("bytes://shot.png", png, Vec2{100, 100});  // smaller: nothing to do
  cache_->load("bytes://shot.png", png, Vec2{800, 800});  // its own size
  settle();
  cache_->load("bytes://shot.png", png, Vec2{1600, 1600});  // no larger than itself
  settle();
  // One texture each for 50, 200 and 400. The box of 800 is larger than the picture, so it decoded
  // at its own 400, and the one of 1600 found nothing left to gain.
  EXPECT_EQ(created_, 3);
  EXPECT_EQ(cache_->find("bytes://shot.png")->width, 400);
}

TEST_F(PictureCache, ForgottenOrClearedWhileDecodingAndDestroyedWithWorkLeft) {
  const auto png = square_png(512);
  cache_->load("bytes://a.png", png);
  // The decode may be queued, running or finished by now; its result must be dropped in each case,
  // or a picture would turn up that nobody holds.
  cache_->forget("bytes://a.png");
  cache_->load("bytes://b.png", png);
  cache_->clear();
  settle();
  EXPECT_EQ(created_, 0);  // nothing arrived for what was dropped
  EXPECT_EQ(cache_->size(), 0u);
  for (int i = 0; i < 8; ++i) cache_->load("bytes://" + std::to_string(i) + ".png", png);
  // Reset here and not left to the fixture's end, so that the counters can still be compared
  // afterwards.
  cache_.reset();  // joins the decode thread with decodes queued
  EXPECT_EQ(destroyed_, created_);
}

// Below a quarter megabyte of pixels a picture goes up in one call; above,
// in bands over passes, shown only when its last row is in.
TEST_F(PictureCache, LargePicturesGoUpInBandsAndShowOnlyWhenWhole) {
  struct Case {
    int side;
    bool banded;
  };
  // 256 × 256 pixels of four bytes are 262144 bytes, exactly a quarter megabyte, and still go up
  // in one call. 257 × 257 are 264196 and the first size to go in bands.
  for (const Case& c : {Case{8, false}, Case{256, false}, Case{257, true}, Case{900, true}}) {
    SCOPED_TRACE(c.side);
    const std::string uri = "bytes://" + std::to_string(c.side) + ".png";
    whole_ = 0;
    allocated_.clear();
    bands_.clear();
    // Counted before the load: the decode may end before the next line runs.
    const int before = decoded_;
    cache_->load(uri, square_png(c.side));
    wait_for_decodes(before + 1);
    int passes = 0;
    for (bool left = true; left && passes < 1000; ++passes) {
      left = cache_->create_textures(std::chrono::nanoseconds(0));  // one band a pass
      EXPECT_EQ(left, cache_->busy());
      const ImageEntry& entry = *cache_->find(uri);
      // Checked after every pass: the entry must turn ready, and get its texture, in the very pass
      // that leaves no work behind, neither earlier nor later.
      EXPECT_EQ(entry.state, left ? ImageState::Pending : ImageState::Ready);
      EXPECT_EQ(entry.texture == nullptr, left);
    }
    const ImageEntry& entry = *cache_->find(uri);
    EXPECT_EQ(entry.width, c.side);
    if (!c.banded) {
      EXPECT_EQ(whole_, 1);
      EXPECT_TRUE(bands_.empty());
      EXPECT_EQ(passes, 1);
      continue;
    }
    EXPECT_EQ(whole_, 0);
    ASSERT_EQ(allocated_.size(), 1u);
    EXPECT_EQ(entry.texture, allocated_[0]);
    EXPECT_GT(bands_.size(), 1u);
    EXPECT_EQ(std::size_t(passes), 1 + bands_.size());  // the texture, then a band a pass
    expect_whole_in_order(allocated_[0], c.side, c.side);
  }
  EXPECT_EQ(destroyed_, 0);
}

// With time to spare the bands go up together, but the pass that first
// draws the picture holds only its last band.
TEST_F(PictureCache, ThePassThatShowsAPictureDoesLittleElse) {
  cache_->load("bytes://shot.png", square_png(900));
  wait_for_decodes(1);
  // Ten seconds are ample, so the passes end by rule and not for want of time. The first makes the
  // empty texture, the second uploads all bands but the last, and the third uploads that one and
  // shows the picture.
  EXPECT_TRUE(cache_->create_textures(std::chrono::seconds(10)));
  ASSERT_EQ(allocated_.size(), 1u);
  EXPECT_TRUE(cache_->create_textures(std::chrono::seconds(10)));
  const std::size_t before_last = bands_.size();
  EXPECT_GT(before_last, 1u);
  EXPECT_EQ(cache_->find("bytes://shot.png")->state, ImageState::Pending);
  EXPECT_FALSE(cache_->create_textures(std::chrono::seconds(10)));
  EXPECT_EQ(bands_.size(), before_last + 1);
  EXPECT_EQ(cache_->find("bytes://shot.png")->state, ImageState::Ready);
  expect_whole_in_order(allocated_[0], 900, 900);
}

// Two pictures under way: the earlier one's bands first, neither's rows in
// the other's texture.
TEST_F(PictureCache, UploadsUnderWayFinishInTheOrderTheyCame) {
  const auto png = square_png(700);
  cache_->load("bytes://a.png", png);
  wait_for_decodes(1);
  // One step on the first picture, so its upload is under way before the second is asked for.
  cache_->create_textures(std::chrono::nanoseconds(0));
  cache_->load("bytes://b.png", png);
  wait_for_decodes(2);
  settle();
  ASSERT_EQ(allocated_.size(), 2u);
  // From the first band of the second picture on, no band may belong to another texture; that puts
  // all of the first picture's bands before it.
  const auto first_of_b = std::ranges::find(bands_, allocated_[1], &Band::texture);
  EXPECT_EQ(std::count_if(first_of_b, bands_.end(),
                          [&](const Band& band) { return band.texture != allocated_[1]; }),
            0);
  for (const ImTextureID texture : allocated_) expect_whole_in_order(texture, 700, 700);
  EXPECT_EQ(cache_->find("bytes://b.png")->state, ImageState::Ready);
}

TEST_F(PictureCache, APictureDroppedMidUploadFreesItsTextureAndUploadsNoMore) {
  struct Case {
    const char* name;
    // Takes the optional and not the cache, so that one of the cases can destroy it.
    std::function<void(std::optional<ImageCache>&)> drop;
  };
  const std::vector<Case> cases{
      {"Forgotten", [](std::optional<ImageCache>& cache) { cache->forget("bytes://shot.png"); }},
      {"Cleared", [](std::optional<ImageCache>& cache) { cache->clear(); }},
      {"CacheDestroyed", [](std::optional<ImageCache>& cache) { cache.reset(); }},
  };
  const auto png = square_png(600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_cache();
    // Zeroed after `make_cache`, which has destroyed the old cache and joined its decode thread,
    // so no late decode can add to the count.
    decoded_ = 0;
    allocated_.clear();
    bands_.clear();
    cache_->load("bytes://shot.png", png);
    wait_for_decodes(1);
    // The first pass makes the texture and the second uploads one band. 600 × 600 needs more than
    // that, so the drop below hits an unfinished upload.
    for (int pass = 0; pass < 2; ++pass) EXPECT_TRUE(cache_->create_textures(std::chrono::nanoseconds(0)));
    ASSERT_EQ(allocated_.size(), 1u);
    ASSERT_EQ(bands_.size(), 1u);
    c.drop(cache_);
    // Freed by the drop itself; after the cache is destroyed there would be no later pass to do
    // it.
    EXPECT_TRUE(freed(allocated_[0]));
    if (cache_) {
      EXPECT_FALSE(cache_->busy());
      EXPECT_FALSE(cache_->create_textures(std::chrono::seconds(1)));
      EXPECT_EQ(cache_->find("bytes://shot.png"), nullptr);
    }
    EXPECT_EQ(bands_.size(), 1u);
    EXPECT_EQ(destroyed_, created_);
  }
}

TEST_F(PictureCache, ANewerDecodeReplacesAnUploadUnderWay) {
  const auto png = square_png(1024);
  const std::string uri = "bytes://shot.png";
  cache_->load(uri, png, Vec2{600, 600});
  wait_for_decodes(1);
  for (int pass = 0; pass < 2; ++pass) cache_->create_textures(std::chrono::nanoseconds(0));
  ASSERT_EQ(allocated_.size(), 1u);
  // A larger ask while the first bands are in: the partial texture goes.
  EXPECT_EQ(cache_->load(uri, png, Vec2{900, 900}).state, ImageState::Pending);
  EXPECT_TRUE(freed(allocated_[0]));
  wait_for_decodes(2);
  settle();
  ASSERT_EQ(allocated_.size(), 2u);
  // The one band from the two passes above; once its texture is freed, no further rows may go to
  // it.
  EXPECT_EQ(std::ranges::count(bands_, allocated_[0], &Band::texture), 1);
  expect_whole_in_order(allocated_[1], 900, 900);
  EXPECT_EQ(cache_->find(uri)->texture, allocated_[1]);
  EXPECT_EQ(cache_->find(uri)->width, 900);

  // Shown at 900 while the picture's own size goes up: the old one stays
  // drawn until the new one's last row.
  cache_->load(uri, png, Vec2{2000, 2000});
  wait_for_decodes(3);
  bool left = true;
  while (left) {
    left = cache_->create_textures(std::chrono::nanoseconds(0));
    const ImageEntry& entry = *cache_->find(uri);
    EXPECT_EQ(entry.state, ImageState::Ready);
    // 1024 is the picture's own size, as the box of 2000 can't enlarge it. Width, texture and the
    // freeing of the old texture must change in the same pass, or a pass would draw a freed
    // texture or nothing.
    EXPECT_EQ(entry.width, left ? 900 : 1024);
    EXPECT_EQ(freed(allocated_[1]), !left);
  }
  ASSERT_EQ(allocated_.size(), 3u);
  EXPECT_EQ(cache_->find(uri)->texture, allocated_[2]);
  expect_whole_in_order(allocated_[2], 1024, 1024);
  cache_.reset();
  EXPECT_EQ(destroyed_, created_);
}

TEST(PicturesInPasses, APassNeverWaitsForADecodeAndALaterOneDrawsIt) {
  const auto context = GuiContext::create();
  // Only the decode thread's wake counts: a pass may ask for passes too,
  // and the decode may end while the first pass still runs.
  const std::thread::id window_thread = std::this_thread::get_id();
  std::atomic<int> repaints{0};
  context->set_repaint_callback([&](std::chrono::nanoseconds) {
    if (std::this_thread::get_id() != window_thread) ++repaints;
  });
  HeadlessDriver driver(context);
  const auto png = square_png(64);
  const Rect box = Rect::from_min_size({10, 10}, {32, 32});
  // Kept outside the lambda so that the state seen during a pass can be checked after it.
  std::optional<ImageState> state;
  const auto draw = [&](Ui& root) {
    const ImageEntry& picture = context->images().load("bytes://icon.png", png, box.size());
    state = picture.state;
    if (picture.state == ImageState::Ready)
      root.painter().image(picture.texture, box, {{0, 0}, {1, 1}}, Colour::white());
  };
  driver.run(draw);
  EXPECT_EQ(state, ImageState::Pending);
  // The finished decode asks for a pass.
  for (int i = 0; i < 60000 && repaints == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GT(repaints, 0);
  // The test itself makes no textures here: the pass has to upload the decoded picture before
  // `draw` asks for it, or the state would still be pending.
  const ImDrawData& data = driver.run(draw);
  EXPECT_EQ(state, ImageState::Ready);
  EXPECT_EQ(context->images().find("bytes://icon.png")->width, 32);  // decoded at the size drawn
  bool drawn = false;
  // Looks for the texture in the draw commands, as a ready entry alone doesn't prove that anything
  // was drawn with it.
  for (int i = 0; i < data.CmdListsCount; ++i) {
    for (const ImDrawCmd& command : data.CmdLists[i]->CmdBuffer) {
      drawn = drawn || command.TextureId == context->images().find("bytes://icon.png")->texture;
    }
  }
  EXPECT_TRUE(drawn);
}

// The window has no input to wake it: the pass itself must ask for the next
// while bands remain, or the picture stays half uploaded.
TEST(PicturesInPasses, ALargePictureKeepsPassesComingUntilItsLastBand) {
  const auto context = GuiContext::create();
  // With no time to spend, a pass does one step of the upload, so the 2.5 MB of this picture must
  // take several.
  context->set_picture_budget(std::chrono::nanoseconds(0));
  // Every ask counts here: the passes themselves must ask for the next.
  std::atomic<int> repaints{0};
  context->set_repaint_callback([&](std::chrono::nanoseconds) { ++repaints; });
  HeadlessDriver driver(context);
  const auto png = square_png(800);
  const Rect box = Rect::from_min_size({0, 0}, {800, 800});
  std::optional<ImageState> state;
  const auto draw = [&](Ui&) { state = context->images().load("bytes://shot.png", png, box.size()).state; };
  driver.run(draw);
  // Waits for a request for another pass, or for the cache to run out of work, before the counted
  // passes begin.
  for (int i = 0; i < 60000 && context->images().busy() && repaints == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int passes = 0;
  while (state != ImageState::Ready && passes < 1000) {
    // Read before the pass, so that a pass which leaves the picture unfinished must have raised
    // the count by the time it is compared.
    const int before = repaints;
    driver.run(draw);
    ++passes;
    if (state != ImageState::Ready) {
      EXPECT_GT(repaints, before) << "pass " << passes;
    }
  }
  EXPECT_EQ(state, ImageState::Ready);
  EXPECT_GT(passes, 2);  // banded, yet ended without input
  EXPECT_FALSE(context->images().busy());
}

}  // namespace
}  // namespace vakro::ui
