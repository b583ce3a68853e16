#include "ui/toolkit/image_cache.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/log.h"
#include "base/unicode.h"
#include "platform/free_memory.h"
#include "platform/thread_start.h"

namespace vakro::ui {
namespace {

constexpr std::size_t kLargePicture = 1 << 20;     // bytes of pixels
constexpr std::size_t kBandedPicture = 256 << 10;  // bytes of pixels; no larger goes up whole
constexpr std::size_t kBandBytes = 128 << 10;      // of pixels in one band's upload

bool is_svg(std::span<const std::uint8_t> bytes, std::string_view uri) {
  if (uri.size() >= 4 && equals_ignoring_ascii_case(uri.substr(uri.size() - 4), ".svg")) return true;
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                              std::min<std::size_t>(bytes.size(), 256));
  return head.find("<svg") != std::string_view::npos;
}

// librsvg passes on libxml2's messages, which end with a line feed.
std::string error_text(GError* error, std::string_view otherwise) {
  if (error == nullptr) return std::string(otherwise);
  std::string text(unicode::trim_end_white_space(error->message));
  g_error_free(error);
  return text;
}

std::expected<void, std::string> check_size(double width, double height, const ImageLimits& limits) {
  if (!(width >= 1 && height >= 1)) return std::unexpected(std::string("the image has no size"));
  if (width > limits.max_side || height > limits.max_side || width * height > double(limits.max_pixels)) {
    return std::unexpected(fmt::format("the image is too large ({} × {} pixels)", width, height));
  }
  return {};
}

// The size a picture of `width` × `height` is decoded to when drawn at
// most at `size`: scaled down to fit, never up.
std::pair<int, int> fitted(int width, int height, std::optional<Vec2> size) {
  if (!size || !std::isfinite(size->x) || !std::isfinite(size->y) || !(size->x >= 1) || !(size->y >= 1))
    return {width, height};
  const double factor = std::min({1.0, double(size->x) / width, double(size->y) / height});
  if (factor >= 1.0) return {width, height};
  return {std::max(1, static_cast<int>(std::lround(width * factor))),
          std::max(1, static_cast<int>(std::lround(height * factor)))};
}

std::expected<DecodedImage, std::string> decode_raster(std::span<const std::uint8_t> bytes,
                                                       const ImageLimits& limits, std::optional<Vec2> size) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
    return std::unexpected(std::string("the image is too large"));
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0) {
    return std::unexpected(std::string(stbi_failure_reason() ? stbi_failure_reason() : "not an image"));
  }
  if (auto fits = check_size(width, height, limits); !fits) return std::unexpected(fits.error());
  // stb_image fills a JPEG whose data ends early with grey: a header that
  // claims more pixels than the data can hold (each 8 × 8 block takes at
  // least one bit) is refused before anything is allocated.
  const bool jpeg = bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
  if (jpeg && bytes.size() < std::size_t(width) * height / 512) {
    return std::unexpected(
        fmt::format("the image holds less than its header claims ({} × {} pixels)", width, height));
  }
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

std::expected<DecodedImage, std::string> decode_svg(std::span<const std::uint8_t> bytes,
                                                    const ImageLimits& limits, std::optional<Vec2> size) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error);
  if (handle == nullptr) {
    return std::unexpected(error_text(error, "not an SVG picture"));
  }
  const std::unique_ptr<RsvgHandle, decltype(&g_object_unref)> owner(handle, g_object_unref);
  double width = 0, height = 0;
  if (size) {
    width = size->x;
    height = size->y;
  } else if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
    width = height = 0;
  }
  width = std::ceil(width);
  height = std::ceil(height);
  if (auto fits = check_size(width, height, limits); !fits) return std::unexpected(fits.error());
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_owner(
      surface, cairo_surface_destroy);
  cairo_t* cairo = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, width, height};
  const bool drawn = rsvg_handle_render_document(handle, cairo, &viewport, &error);
  cairo_destroy(cairo);
  if (!drawn) {
    return std::unexpected(error_text(error, "the SVG picture could not be drawn"));
  }
  cairo_surface_flush(surface);
  // Cairo holds premultiplied native-endian ARGB; textures take straight RGBA.
  DecodedImage image{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t argb = 0;
      std::memcpy(&argb, data + y * stride + x * 4, 4);
      const std::uint8_t a = argb >> 24;
      auto straight = [a](std::uint32_t c) {
        return a == 0 ? std::uint8_t(0) : std::uint8_t(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
      };
      std::uint8_t* out = &image.rgba[(std::size_t(y) * w + x) * 4];
      out[0] = straight((argb >> 16) & 0xFF);
      out[1] = straight((argb >> 8) & 0xFF);
      out[2] = straight(argb & 0xFF);
      out[3] = a;
    }
  }
  return image;
}

}  // namespace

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

std::expected<DecodedImage, std::string> decode_image(std::span<const std::uint8_t> bytes,
                                                      std::string_view uri, const ImageLimits& limits,
                                                      std::optional<Vec2> size) {
  if (bytes.empty()) return std::unexpected(std::string("the image is empty"));
  if (bytes.size() > limits.max_bytes) return std::unexpected(std::string("the image file is too large"));
  if (is_svg(bytes, uri)) return decode_svg(bytes, limits, size);
  return decode_raster(bytes, limits, size);
}

ImageCache::ImageCache(ImageLimits limits) : limits_(limits) {}

ImageCache::~ImageCache() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  clear();
}

void ImageCache::set_texture_functions(TextureFunctions functions) {
  clear();
  textures_ = std::move(functions);
}

void ImageCache::set_on_decoded(std::function<void()> on_decoded) {
  const std::lock_guard lock(mutex_);
  on_decoded_ = std::move(on_decoded);
}

const ImageEntry& ImageCache::load(std::string_view uri, std::span<const std::uint8_t> bytes,
                                   std::optional<Vec2> size) {
  return request(
      uri, [bytes] { return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()); },
      size);
}

const ImageEntry& ImageCache::load(std::string_view uri, SharedBytes bytes, std::optional<Vec2> size) {
  return request(
      uri, [&bytes] { return bytes ? bytes : std::make_shared<const std::vector<std::uint8_t>>(); }, size);
}

const ImageEntry& ImageCache::request(std::string_view uri, const std::function<SharedBytes()>& bytes,
                                      std::optional<Vec2> size) {
  // No usable size (none, too small, not finite): the picture's own.
  if (size && !(std::isfinite(size->x) && std::isfinite(size->y) && size->x >= 1 && size->y >= 1))
    size.reset();
  auto found = slots_.find(uri);
  if (found == slots_.end()) {
    found = slots_.emplace(std::string(uri), Slot{}).first;
  } else {
    const Slot& slot = found->second;
    if (slot.entry.state == ImageState::Failed || slot.whole || !slot.decoded_for) return slot.entry;
    if (size && size->x <= slot.decoded_for->x && size->y <= slot.decoded_for->y) return slot.entry;
  }
  // A first request, or one larger than the decode that stands: the newest
  // decode wins, the old texture stays until it arrives.
  Slot& slot = found->second;
  if (slot.upload) {  // the newer decode replaces it
    drop_upload(slot);
    std::erase(uploading_, uri);
  }
  if (slot.decoded_for && size)
    size = Vec2{std::max(size->x, slot.decoded_for->x), std::max(size->y, slot.decoded_for->y)};
  slot.generation = next_generation_++;
  slot.decoded_for = size;
  queue({std::string(uri), slot.generation, bytes(), size});
  return slot.entry;
}

void ImageCache::queue(Job job) {
  std::unique_lock lock(mutex_);
  std::erase_if(jobs_, [&](const Job& queued) { return queued.uri == job.uri; });  // superseded
  jobs_.push_back(std::move(job));
  if (!thread_.joinable()) {
    try {
      thread_ = platform::start_thread({.name = "vakro-pictures",
                                        .log_target = std::string(kImageTarget),
                                        .body = [this](std::stop_token stop) { run(std::move(stop)); },
                                        .background = true});
    } catch (const std::system_error&) {
      // No thread to be had: decode here, late rather than never.
      Job now = std::move(jobs_.back());
      jobs_.pop_back();
      lock.unlock();
      auto image = decode_image(*now.bytes, now.uri, limits_, now.size);
      lock.lock();
      results_.push_back({std::move(now.uri), now.generation, std::move(image), false});
      return;
    }
  }
  changed_.notify_all();
}

void ImageCache::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!changed_.wait(lock, stop, [this] { return !jobs_.empty(); })) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    decoding_ = true;
    lock.unlock();
    std::expected<DecodedImage, std::string> image =
        std::unexpected(std::string("the picture was not decoded"));
    bool whole = false;
    platform::run_guarded(kImageTarget, [&] {
      image = decode_image(*job.bytes, job.uri, limits_, job.size);
      // A raster picture that came out at its own size gains nothing from a larger ask.
      whole = image && !is_svg(*job.bytes, job.uri) &&
              (!job.size || (image->width < job.size->x - 0.5f && image->height < job.size->y - 0.5f));
    });
    job.bytes.reset();
    lock.lock();
    results_.push_back({std::move(job.uri), job.generation, std::move(image), whole});
    decoding_ = false;
    std::function<void()> wake = on_decoded_;
    lock.unlock();
    if (wake) wake();
    lock.lock();
  }
}

bool ImageCache::create_textures(std::chrono::nanoseconds budget) {
  const auto until = std::chrono::steady_clock::now() + budget;
  const auto time_left = [until] { return std::chrono::steady_clock::now() < until; };
  bool worked = false;
  bool shown = false;
  // Uploads under way first, so one always moves on, however busy the pass.
  while (!uploading_.empty() && (!worked || time_left())) {
    // The pass that first draws a picture keeps the rest of its work small.
    if (worked && last_band_next()) break;
    shown = upload_band();
    worked = true;
    if (shown) break;
  }
  while (!shown && (!worked || time_left())) {
    Result result;
    {
      const std::lock_guard lock(mutex_);
      if (results_.empty()) break;
      result = std::move(results_.front());
      results_.pop_front();
    }
    worked = take(std::move(result)) || worked;
  }
  // Large pixels were decoded on the decode thread and go here.
  if (released_ >= kLargePicture) {
    platform::return_free_memory();
    released_ = 0;
  }
  const std::lock_guard lock(mutex_);
  return !results_.empty() || !uploading_.empty();
}

bool ImageCache::take(Result result) {
  const auto found = slots_.find(result.uri);
  if (found == slots_.end() || found->second.generation != result.generation) {
    if (result.image) released_ += result.image->rgba.size();
    return false;  // forgotten or stale
  }
  Slot& slot = found->second;
  ImageEntry& entry = slot.entry;
  if (!result.image) {
    if (entry.state == ImageState::Ready) return false;  // a larger decode failed: keep the picture drawn
    entry.state = ImageState::Failed;
    entry.error = std::move(result.image.error());
    if (logged_.insert(result.uri).second) {
      log::warn(kImageTarget, "couldn't decode the picture {}: {}", result.uri, entry.error);
    }
    return false;
  }
  DecodedImage& image = *result.image;
  // One upload of a large texture holds up its pass for tens of
  // milliseconds; in bands it spreads over passes.
  if (image.rgba.size() > kBandedPicture && textures_.allocate && textures_.upload_rows) {
    const ImTextureID texture = textures_.allocate(image.width, image.height);
    slot.upload = Upload{result.generation, std::move(image), texture, 0, result.whole};
    uploading_.push_back(result.uri);
    return true;
  }
  released_ += image.rgba.size();
  destroy_texture(entry);
  entry.state = ImageState::Ready;
  entry.error.clear();
  entry.width = image.width;
  entry.height = image.height;
  if (textures_.create) entry.texture = textures_.create(image);
  slot.whole = result.whole;
  return true;
}

int ImageCache::band_end(const Upload& upload) {
  const int rows = std::max(1, static_cast<int>(kBandBytes / (std::size_t(upload.image.width) * 4)));
  return std::min(upload.image.height, upload.next_row + rows);
}

bool ImageCache::last_band_next() const {
  const Upload& upload = *slots_.find(uploading_.front())->second.upload;
  return band_end(upload) == upload.image.height;
}

bool ImageCache::upload_band() {
  // A slot leaves the queue when its upload is dropped.
  Slot& slot = slots_.find(uploading_.front())->second;
  Upload& upload = *slot.upload;
  const int end = band_end(upload);
  textures_.upload_rows(upload.texture, upload.image, upload.next_row, end);
  upload.next_row = end;
  if (end < upload.image.height) return false;
  ImageEntry& entry = slot.entry;
  destroy_texture(entry);
  entry.state = ImageState::Ready;
  entry.error.clear();
  entry.width = upload.image.width;
  entry.height = upload.image.height;
  entry.texture = upload.texture;
  slot.whole = upload.whole;
  released_ += upload.image.rgba.size();
  slot.upload.reset();
  uploading_.pop_front();
  return true;
}

void ImageCache::drop_upload(Slot& slot) {
  if (!slot.upload) return;
  if (slot.upload->texture != nullptr && textures_.destroy) textures_.destroy(slot.upload->texture);
  released_ += slot.upload->image.rgba.size();
  slot.upload.reset();
}

bool ImageCache::busy() const {
  const std::lock_guard lock(mutex_);
  return !jobs_.empty() || decoding_ || !results_.empty() || !uploading_.empty();
}

const ImageEntry* ImageCache::find(std::string_view uri) const {
  const auto found = slots_.find(uri);
  return found == slots_.end() ? nullptr : &found->second.entry;
}

void ImageCache::destroy_texture(ImageEntry& entry) {
  if (entry.texture != nullptr && textures_.destroy) textures_.destroy(entry.texture);
  entry.texture = nullptr;
}

void ImageCache::forget(std::string_view uri) {
  const auto found = slots_.find(uri);
  if (found == slots_.end()) return;
  destroy_texture(found->second.entry);
  drop_upload(found->second);
  std::erase(uploading_, uri);
  slots_.erase(found);  // a decode under way finds no slot and is dropped
}

void ImageCache::clear() {
  for (auto& [uri, slot] : slots_) {
    destroy_texture(slot.entry);
    drop_upload(slot);
  }
  slots_.clear();
  uploading_.clear();
  const std::lock_guard lock(mutex_);
  jobs_.clear();
  results_.clear();
}

}  // namespace vakro::ui
