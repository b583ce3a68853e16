#include "ui/toolkit/picture_decode.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <utility>

#include <fmt/format.h>
// jpeglib.h needs FILE declared before it.
#include <jpeglib.h>

#include "base/ascii.h"

namespace vakro::ui {
namespace {

bool usable(std::optional<Vec2> size) {
  return size && std::isfinite(size->x) && std::isfinite(size->y) && size->x >= 1 && size->y >= 1;
}

// The size a picture of `width` × `height` is decoded to when drawn at
// most at `size`: scaled down to fit, never up.
std::pair<int, int> fitted(int width, int height, std::optional<Vec2> size) {
  if (!usable(size)) return {width, height};
  const double factor = std::min({1.0, double(size->x) / width, double(size->y) / height});
  if (factor >= 1.0) return {width, height};
  return {std::max(1, static_cast<int>(std::lround(width * factor))),
          std::max(1, static_cast<int>(std::lround(height * factor)))};
}

// libjpeg fills a JPEG whose data ends early with grey: a header that
// claims more pixels than the data can hold (each 8 × 8 block takes at
// least one bit) is refused before anything is allocated.
std::expected<void, std::string> check_jpeg_data(std::size_t bytes, int width, int height) {
  if (bytes < std::size_t(width) * height / 512) {
    return std::unexpected(
        fmt::format("the image holds less than its header claims ({} × {} pixels)", width, height));
  }
  return {};
}

// libjpeg reports a fault by calling back and never returning; the call
// jumps back to where the read began.
struct JpegErrors {
  jpeg_error_mgr manager;  // first: libjpeg hands its address back as the whole
  std::jmp_buf escape;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpeg_give_up(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  errors->manager.format_message(info, errors->message);
  std::longjmp(errors->escape, 1);
}

// Its warnings (data that ends early, a damaged stretch) would go to
// standard error; the picture is shown as far as it decodes, as before.
void jpeg_keep_quiet(j_common_ptr) {}

class JpegReader {
 public:
  JpegReader() {
    info_.err = jpeg_std_error(&errors_.manager);
    errors_.manager.error_exit = jpeg_give_up;
    errors_.manager.output_message = jpeg_keep_quiet;
    errors_.message[0] = '\0';
  }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;
  ~JpegReader() {
    if (created_) jpeg_destroy_decompress(&info_);
  }

  jpeg_decompress_struct& info() { return info_; }
  std::string failure() const {
    std::string text = errors_.message[0] != '\0' ? errors_.message : "the JPEG picture cannot be read";
    while (!text.empty() && is_ascii_white_space(text.back())) text.pop_back();
    return text;
  }

  // Runs `step`, which calls libjpeg; false when libjpeg gave up on the
  // picture. `step` must hold nothing that needs destroying: a give-up
  // leaves it without unwinding. Never inlined (GCC inlines no function
  // that calls setjmp), so what the caller holds is not this frame's.
  template <typename Step>
  [[gnu::noinline]] bool run(const Step& step) {
    if (setjmp(errors_.escape) != 0) return false;
    if (!created_) {
      created_ = true;  // destroying is safe from the first byte it sets
      jpeg_create_decompress(&info_);
    }
    step();
    return true;
  }

 private:
  jpeg_decompress_struct info_{};
  JpegErrors errors_{};
  bool created_ = false;
};

// Four channels come out of libjpeg as Adobe stores them, inverted; they
// are made RGB as stb_image made them: each of the three times the fourth,
// or, without Adobe's marker, the three as YCbCr and the fourth left out
// (libjpeg gives those inverted RGB).
void four_channels_to_rgba(std::vector<std::uint8_t>& pixels, bool without_adobe_marker) {
  for (std::size_t at = 0; at + 4 <= pixels.size(); at += 4) {
    std::uint8_t* p = &pixels[at];
    for (int c = 0; c < 3; ++c) {
      if (without_adobe_marker) {
        p[c] = std::uint8_t(255 - p[c]);
      } else {
        const unsigned t = unsigned(p[c]) * p[3] + 128;
        p[c] = std::uint8_t((t + (t >> 8)) >> 8);
      }
    }
    p[3] = 255;
  }
}

std::expected<DecodedImage, std::string> decode_jpeg(std::span<const std::uint8_t> bytes,
                                                     const ImageLimits& limits, std::optional<Vec2> size) {
  JpegReader reader;
  jpeg_decompress_struct& info = reader.info();
  if (!reader.run([&] {
        jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&info, TRUE);
      })) {
    return std::unexpected(reader.failure());
  }
  // The caps hold for what the header says, before the pixels take memory.
  const int width = static_cast<int>(info.image_width);
  const int height = static_cast<int>(info.image_height);
  if (auto fits = check_picture_size(width, height, limits); !fits) return std::unexpected(fits.error());
  if (auto holds = check_jpeg_data(bytes.size(), width, height); !holds)
    return std::unexpected(holds.error());

  const auto [w, h] = fitted(width, height, size);
  info.scale_num = static_cast<unsigned>(jpeg_scale_eighths(width, height, w, h));
  info.scale_denom = 8;
  const bool four_channels = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  const bool without_adobe_marker = four_channels && !info.saw_Adobe_marker;
  if (without_adobe_marker) info.jpeg_color_space = JCS_YCCK;
  info.out_color_space = four_channels ? JCS_CMYK : JCS_EXT_RGBA;

  DecodedImage image;
  if (!reader.run([&] {
        jpeg_start_decompress(&info);
        image.width = static_cast<int>(info.output_width);
        image.height = static_cast<int>(info.output_height);
        image.rgba.resize(std::size_t(image.width) * image.height * 4);
        while (info.output_scanline < info.output_height) {
          JSAMPROW rows[16];
          const JDIMENSION first = info.output_scanline;
          const JDIMENSION count = std::min<JDIMENSION>(16, info.output_height - first);
          for (JDIMENSION row = 0; row < count; ++row)
            rows[row] = &image.rgba[(std::size_t(first) + row) * std::size_t(image.width) * 4];
          jpeg_read_scanlines(&info, rows, count);
        }
        jpeg_finish_decompress(&info);
      })) {
    return std::unexpected(reader.failure());
  }
  if (four_channels) four_channels_to_rgba(image.rgba, without_adobe_marker);
  if (image.width < w || image.height < h) {
    return std::unexpected(std::string("the image's size differs from its header"));
  }
  if (image.width != w || image.height != h) image = scale_down(image, w, h);
  return image;
}

std::expected<DecodedImage, std::string> read_raster(std::span<const std::uint8_t> bytes,
                                                     const ImageLimits& limits, std::optional<Vec2> size) {
  // A JPEG begins with its start-of-image marker; libjpeg decodes it at the
  // scale it is drawn.
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return decode_jpeg(bytes, limits, size);
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
    return std::unexpected(std::string("the image is too large"));
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0) {
    return std::unexpected(std::string(stbi_failure_reason() ? stbi_failure_reason() : "not an image"));
  }
  if (auto fits = check_picture_size(width, height, limits); !fits) return std::unexpected(fits.error());
  int decoded_width = 0, decoded_height = 0;
  unsigned char* pixels =
      stbi_load_from_memory(bytes.data(), length, &decoded_width, &decoded_height, &channels, 4);
  if (pixels == nullptr) {
    return std::unexpected(std::string(stbi_failure_reason() ? stbi_failure_reason() : "not an image"));
  }
  const std::unique_ptr<unsigned char, decltype(&stbi_image_free)> owner(pixels, stbi_image_free);
  // The caps were checked against the header; the pixels must be what it said.
  if (decoded_width != width || decoded_height != height) {
    return std::unexpected(std::string("the image's size differs from its header"));
  }
  DecodedImage image{width, height,
                     std::vector<std::uint8_t>(pixels, pixels + std::size_t(width) * height * 4)};
  const auto [w, h] = fitted(width, height, size);
  if (w != width || h != height) image = scale_down(image, w, h);
  return image;
}

}  // namespace

PictureKind picture_kind(std::span<const std::uint8_t> bytes, std::string_view uri) {
  if (uri.size() >= 4 && equals_ignoring_ascii_case(uri.substr(uri.size() - 4), ".svg"))
    return PictureKind::Svg;
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                              std::min<std::size_t>(bytes.size(), 256));
  return head.find("<svg") != std::string_view::npos ? PictureKind::Svg : PictureKind::Raster;
}

std::expected<void, std::string> check_picture_size(double width, double height, const ImageLimits& limits) {
  if (!(width >= 1 && height >= 1)) return std::unexpected(std::string("the image has no size"));
  if (width > limits.max_side || height > limits.max_side || width * height > double(limits.max_pixels)) {
    return std::unexpected(fmt::format("the image is too large ({} × {} pixels)", width, height));
  }
  return {};
}

std::expected<DecodedImage, std::string> decode_raster(std::span<const std::uint8_t> bytes,
                                                       const ImageLimits& limits, std::optional<Vec2> size) {
  if (bytes.empty()) return std::unexpected(std::string("the image is empty"));
  if (bytes.size() > limits.max_bytes) return std::unexpected(std::string("the image file is too large"));
  return read_raster(bytes, limits, size);
}

int jpeg_scale_eighths(int width, int height, int target_width, int target_height) {
  // libjpeg makes a side of n pixels n × eighths / 8, rounded up.
  const auto scaled = [](int side, int eighths) { return (std::int64_t(side) * eighths + 7) / 8; };
  for (int eighths = 1; eighths < 8; ++eighths) {
    if (scaled(width, eighths) >= target_width && scaled(height, eighths) >= target_height) return eighths;
  }
  return 8;
}

PictureBound picture_bound(const ImageLimits& limits, std::optional<Vec2> size) {
  const int side = std::max(limits.max_side, 0);
  if (!usable(size)) return {side, side, limits.max_pixels};
  const auto up = [side](float value) { return static_cast<int>(std::min<double>(std::ceil(value), side)); };
  return {up(size->x), up(size->y), limits.max_pixels};
}

DecodedImage scale_down(const DecodedImage& image, int width, int height) {
  DecodedImage out{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) return out;
  // Each target pixel covers a box of source pixels; the parts of the
  // source pixels inside it weigh in, per axis.
  struct Part {
    int source;
    float weight;
  };
  auto parts_of = [](int from, int to) {
    std::vector<std::vector<Part>> parts(static_cast<std::size_t>(to));
    const double step = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
      const double begin = i * step;
      const double end = std::min<double>(from, (i + 1) * step);
      for (int s = static_cast<int>(begin); s < end; ++s) {
        const double covered = std::min<double>(end, s + 1) - std::max<double>(begin, s);
        if (covered > 0)
          parts[static_cast<std::size_t>(i)].push_back({s, static_cast<float>(covered / step)});
      }
    }
    return parts;
  };
  const auto columns = parts_of(image.width, width);
  const auto rows = parts_of(image.height, height);
  std::vector<float> sums(std::size_t(width) * 4);  // alpha-weighted colour and alpha
  for (int y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (const Part& row : rows[static_cast<std::size_t>(y)]) {
      const std::uint8_t* line = &image.rgba[std::size_t(row.source) * image.width * 4];
      for (int x = 0; x < width; ++x) {
        float* sum = &sums[std::size_t(x) * 4];
        for (const Part& column : columns[static_cast<std::size_t>(x)]) {
          const std::uint8_t* p = line + std::size_t(column.source) * 4;
          const float w = row.weight * column.weight * p[3];
          sum[0] += w * p[0];
          sum[1] += w * p[1];
          sum[2] += w * p[2];
          sum[3] += w;
        }
      }
    }
    for (int x = 0; x < width; ++x) {
      const float* sum = &sums[std::size_t(x) * 4];
      std::uint8_t* out_pixel = &out.rgba[(std::size_t(y) * width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        out_pixel[c] =
            sum[3] > 0 ? static_cast<std::uint8_t>(std::clamp(sum[c] / sum[3] + 0.5f, 0.0f, 255.0f)) : 0;
      }
      out_pixel[3] = static_cast<std::uint8_t>(std::clamp(sum[3] + 0.5f, 0.0f, 255.0f));
    }
  }
  return out;
}

}  // namespace vakro::ui
