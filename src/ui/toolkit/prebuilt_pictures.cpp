/*
 * Turns the embedded files into a list that pairs an SVG's bytes with its pixels at one size;
 * `window` builds it on first use and `find` searches it by content and exact size.
 */
#include "ui/toolkit/prebuilt_pictures.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string_view>

#include "prebuilt_pictures_data.h"

namespace vakro::ui {

const PrebuiltPictures& PrebuiltPictures::window() {
  // The build names them "<stem>/picture.svg" and "<stem>/<side>.png".
  static const PrebuiltPictures pictures = [] {
    std::map<std::string_view, std::span<const std::uint8_t>> svgs;
    const auto files = prebuilt_pictures_data::files();
    // A pass of its own, because a PNG may come before its SVG in the file list.
    for (const EmbeddedFile& file : files) {
      if (file.name.ends_with("/picture.svg"))
        svgs.emplace(file.name.substr(0, file.name.rfind('/')), file.bytes);
    }
    std::vector<PrebuiltPicture> list;
    for (const EmbeddedFile& file : files) {
      const std::size_t slash = file.name.rfind('/');
      if (slash == std::string_view::npos || !file.name.ends_with(".png")) continue;
      const auto svg = svgs.find(file.name.substr(0, slash));
      // The name between the slash and ".png" has to be a whole number: "a/32.png" gives 32 × 32,
      // while "a/32x.png" stops early and is skipped.
      const std::string_view number = file.name.substr(slash + 1, file.name.size() - slash - 1 - 4);
      int side = 0;
      const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), side);
      if (svg == svgs.end() || error != std::errc() || end != number.data() + number.size()) continue;
      list.push_back({svg->second, side, side, file.bytes});
    }
    return PrebuiltPictures(std::move(list));
  }();
  return pictures;
}

const PrebuiltPicture* PrebuiltPictures::find(std::span<const std::uint8_t> svg, int width,
                                              int height) const {
  // The sizes are compared first, which spares most byte comparisons. The result points into this
  // object's own list.
  const auto found = std::ranges::find_if(pictures_, [&](const PrebuiltPicture& picture) {
    return picture.width == width && picture.height == height && std::ranges::equal(picture.svg, svg);
  });
  return found == pictures_.end() ? nullptr : &*found;
}

}  // namespace vakro::ui
