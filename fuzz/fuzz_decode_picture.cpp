// Pictures come from channels and repositories: any bytes, decoded as the
// picture decoder program decodes them (ui/toolkit/outside_picture.h), at
// an icon's size and at a screenshot's, give a picture within its bound or
// an error; and the answer the program writes reads back as it was. The
// bytes read as such an answer must never pass the bound either.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ui/toolkit/outside_picture.h"
#include "ui/toolkit/picture_reply.h"

// The decoder program's memory limit makes an allocation past it fail; so
// do these, in place of crashing the run.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=256";
}

// What the libraries keep for good: the fonts pango has loaded (held by
// fontconfig), and the entities of a document's DTD, which librsvg 2.54
// leaves to libxml2 and never frees.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libxml2.so\n";
}

namespace {

using vakro::ui::DecodedImage;
using vakro::ui::ImageLimits;
using vakro::ui::PictureBound;
using vakro::ui::PictureReplyReader;
using vakro::ui::Vec2;

void check_answer(const std::expected<DecodedImage, std::string>& result, const PictureBound& bound) {
  std::vector<std::uint8_t> answer = vakro::ui::picture_reply_head(result);
  if (result) {
    if (result->width < 1 || result->height < 1 || result->width > bound.width ||
        result->height > bound.height)
      __builtin_trap();
    if (result->rgba.size() != std::size_t(result->width) * result->height * 4) __builtin_trap();
    answer.insert(answer.end(), result->rgba.begin(), result->rgba.end());
  }
  PictureReplyReader reader(bound);
  if (!reader.feed(answer) || reader.state() != PictureReplyReader::State::Whole) __builtin_trap();
  const auto read = reader.finish();
  if (read.has_value() != result.has_value()) __builtin_trap();
  if (read && read->rgba != result->rgba) __builtin_trap();
}

// librsvg 2.54 panics on a convolution kernel of 400 numbers or more,
// and the panic aborts the process: the launcher's decoder child dies of
// it and the picture fails, as it should, but here it would end the run.
// Any element of that name with so long a kernel counts, entities
// expanded, and so does a document that cannot be read so expanded.
bool kernel_librsvg_dies_on(std::span<const std::uint8_t> document) {
  const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(reinterpret_cast<const char*>(document.data()), static_cast<int>(document.size()),
                    nullptr, nullptr,
                    XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  if (!doc) return true;
  constexpr std::size_t kNumbers = 400;  // each at least a character
  const auto dies = [](const xmlNode* node, const auto& self) -> bool {
    for (; node != nullptr; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      if (std::string_view(reinterpret_cast<const char*>(node->name)) == "feConvolveMatrix") {
        for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
          if (std::string_view(reinterpret_cast<const char*>(attribute->name)) != "kernelMatrix") continue;
          xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute));
          const std::size_t length =
              value == nullptr ? 0 : std::string_view(reinterpret_cast<char*>(value)).size();
          xmlFree(value);
          if (length >= kNumbers) return true;
        }
      }
      if (self(node->children, self)) return true;
    }
    return false;
  };
  return dies(xmlDocGetRootElement(doc.get()), dies);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const ImageLimits limits;
  const vakro::ui::PictureKind kind = vakro::ui::picture_kind(bytes, "bytes://repo/fuzz/picture");
  std::vector<std::optional<Vec2>> sizes{Vec2{112, 112}};
  if (kind == vakro::ui::PictureKind::Raster) sizes.push_back(Vec2{2800, 1750});
  std::vector<std::uint8_t> inflated;
  const auto document = vakro::ui::svg_document(bytes, limits.max_bytes, inflated);
  // What the count cannot read never reaches librsvg.
  if (kind == vakro::ui::PictureKind::Svg && document && document->size() <= limits.max_bytes &&
      vakro::ui::svg_text_length(*document, limits.max_svg_text).has_value() &&
      kernel_librsvg_dies_on(*document)) {
    sizes.clear();  // all but librsvg's part has run
  }
  for (const std::optional<Vec2>& at : sizes) {
    check_answer(vakro::ui::decode_outside_picture(bytes, kind, limits, at),
                 vakro::ui::picture_bound(limits, at));
  }
  PictureReplyReader as_answer(vakro::ui::picture_bound(limits, Vec2{112, 112}));
  as_answer.feed(bytes);
  const auto read = as_answer.finish();
  if (read && (read->width > 112 || read->height > 112)) __builtin_trap();
  return 0;
}
