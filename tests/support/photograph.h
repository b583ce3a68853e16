#pragma once
// A photograph-sized JPEG (2560 × 1600) with detail everywhere, so that it
// takes its time to decode; each seed gives other pixels. Needs
// stb_image_write's functions linked in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <stb/stb_image_write.h>

#include "ui/toolkit/image_cache.h"

namespace vakro::test_support {

inline ui::SharedBytes photograph_jpeg(int seed) {
  constexpr int kWidth = 2560, kHeight = 1600;
  std::vector<std::uint8_t> rgba(std::size_t(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &rgba[(std::size_t(y) * kWidth + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * (3 + seed) + y);
      p[1] = static_cast<std::uint8_t>((x ^ y) + seed * 17);
      p[2] = static_cast<std::uint8_t>(y * 5 - x);
      p[3] = 255;
    }
  }
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  stbi_write_jpg_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      bytes.get(), kWidth, kHeight, 4, rgba.data(), 90);
  return bytes;
}

}  // namespace vakro::test_support
