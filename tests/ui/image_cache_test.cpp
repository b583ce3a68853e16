#include "ui/toolkit/image_cache.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <string>
#include <vector>

namespace vakro::ui {
namespace {

std::vector<std::uint8_t> encode(bool jpeg, int width, int height, const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> out;
  auto append = [](void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  };
  if (jpeg) {
    stbi_write_jpg_to_func(append, &out, width, height, 4, rgba.data(), 90);
  } else {
    stbi_write_png_to_func(append, &out, width, height, 4, rgba.data(), width * 4);
  }
  return out;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ImageDecoding, PngAndJpegThroughStbImage) {
  const std::vector<std::uint8_t> pixels{255, 0, 0, 255, 0, 255, 0, 128, 0, 0,  255, 0,
                                         1,   2, 3, 4,   5, 6,   7, 8,   9, 10, 11,  12};
  const auto png = decode_image(encode(false, 3, 2, pixels), "bytes://a.png", {});
  ASSERT_TRUE(png.has_value()) << png.error();
  EXPECT_EQ(png->width, 3);
  EXPECT_EQ(png->height, 2);
  EXPECT_EQ(png->rgba, pixels);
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
  const auto* blue = &image->rgba[(7 * 10 + 3) * 4];
  EXPECT_EQ(blue[2], 255);  // not darkened by its alpha
  EXPECT_NEAR(blue[3], 128, 1);
  const auto scaled = decode_image(bytes_of(svg), "bytes://icon.svg", {}, Vec2{32, 32});
  ASSERT_TRUE(scaled.has_value());
  EXPECT_EQ(scaled->width, 32);
}

TEST(ImageDecoding, PixelCapsRefuseBeforeDecoding) {
  auto png = encode(false, 2, 2, std::vector<std::uint8_t>(16, 9));
  // IHDR's width and height at bytes 16 and 20: claim 60000 × 60000.
  for (const std::size_t at : {16u, 20u}) {
    png[at] = 0;
    png[at + 1] = 0;
    png[at + 2] = 0xEA;
    png[at + 3] = 0x60;
  }
  EXPECT_FALSE(decode_image(png, "bytes://huge.png", {}).has_value());
  ImageLimits small;
  small.max_pixels = 100;
  const auto capped = decode_image(encode(false, 20, 20, std::vector<std::uint8_t>(1600, 1)), "a.png", small);
  ASSERT_FALSE(capped.has_value());
  EXPECT_EQ(capped.error(), "the image is too large (20 × 20 pixels)");
  constexpr std::string_view giant =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="100000" height="10"/>)";
  EXPECT_FALSE(decode_image(bytes_of(giant), "bytes://giant.svg", {}).has_value());
  EXPECT_FALSE(decode_image({}, "bytes://empty.png", {}).has_value());
}

TEST(ImageCache, FailureIsKeptAndTexturesAreMadeOnce) {
  int created = 0;
  int destroyed = 0;
  ImageCache cache;
  cache.set_texture_functions(
      {[&](const DecodedImage&) { return reinterpret_cast<ImTextureID>(std::intptr_t(++created)); },
       [&](ImTextureID) { ++destroyed; }});
  const auto good = encode(false, 4, 4, std::vector<std::uint8_t>(64, 50));
  const ImageEntry& broken = cache.load("bytes://icon.png", bytes_of("not a picture"));
  EXPECT_EQ(broken.state, ImageState::Failed);
  EXPECT_FALSE(broken.error.empty());
  EXPECT_EQ(cache.load("bytes://icon.png", good).state, ImageState::Failed);  // not decoded again
  cache.forget("bytes://icon.png");
  const ImageEntry& ready = cache.load("bytes://icon.png", good);
  EXPECT_EQ(ready.state, ImageState::Ready);
  EXPECT_EQ(ready.width, 4);
  cache.load("bytes://icon.png", good);
  EXPECT_EQ(created, 1);
  cache.clear();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(cache.size(), 0u);
}

}  // namespace
}  // namespace vakro::ui
