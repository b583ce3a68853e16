#pragma once
// The program's own SVG pictures drawn to pixels at build time, at the
// sizes the window draws them (cmake/prebuilt_pictures.cmake), so the
// window decodes none itself: librsvg and the libraries it brings stay out
// of its process. Found by the SVG's bytes, whatever address it is drawn
// under. Any thread.
#include <cstdint>
#include <span>
#include <vector>

namespace vakro::ui {

struct PrebuiltPicture {
  std::span<const std::uint8_t> svg;
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> png;  // the SVG drawn at width × height
};

class PrebuiltPictures {
 public:
  PrebuiltPictures() = default;
  explicit PrebuiltPictures(std::vector<PrebuiltPicture> pictures) : pictures_(std::move(pictures)) {}

  // The window's, built into the program.
  [[nodiscard]] static const PrebuiltPictures& window();

  // The pixels of `svg` drawn at exactly `width` × `height`, if made.
  [[nodiscard]] const PrebuiltPicture* find(std::span<const std::uint8_t> svg, int width, int height) const;
  [[nodiscard]] std::span<const PrebuiltPicture> all() const { return pictures_; }

 private:
  std::vector<PrebuiltPicture> pictures_;
};

}  // namespace vakro::ui
