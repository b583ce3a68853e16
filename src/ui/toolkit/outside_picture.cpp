#include "ui/toolkit/outside_picture.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

namespace vakro::ui {
namespace {

// An entity may name others; this deep at most.
constexpr int kMaxEntityDepth = 16;

std::string_view text_of(const xmlChar* text) {
  return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The characters `text` stands for once its entity references are
// expanded, as librsvg expands them; counting ends once past `budget`. A
// reference counts one at least, so chains of empty ones end too.
std::size_t expanded_length(xmlDoc* doc, std::string_view text, std::size_t budget, int depth) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size() && count <= budget; ++i) {
    const std::size_t end = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
    if (end == std::string_view::npos) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
      continue;
    }
    const std::string name(text.substr(i + 1, end - i - 1));
    const xmlEntity* entity = name.empty() || name.front() == '#' || depth >= kMaxEntityDepth
                                  ? nullptr
                                  : xmlGetDocEntity(doc, reinterpret_cast<const xmlChar*>(name.c_str()));
    std::size_t part = 1;
    if (entity != nullptr && entity->content != nullptr)
      part =
          std::max<std::size_t>(1, expanded_length(doc, text_of(entity->content), budget - count, depth + 1));
    count += part;
    i = end;
  }
  return count;
}

bool is_text_element(const xmlNode* node) {
  return node->type == XML_ELEMENT_NODE && text_of(node->name) == "text";
}

std::once_flag xml_ready;

}  // namespace

std::size_t svg_text_length(std::span<const std::uint8_t> bytes, std::size_t budget) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return budget + 1;
  std::call_once(xml_ready, xmlInitParser);
  xmlDoc* doc = xmlReadMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                              nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return 0;
  const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> owner(doc, xmlFreeDoc);
  std::size_t count = 0;
  int inside = 0;  // text elements around the node
  const xmlNode* node = doc->children;
  while (node != nullptr && count <= budget) {
    if (inside > 0) {
      if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        count += characters(text_of(node->content));
      } else if (node->type == XML_ENTITY_REF_NODE) {
        count += expanded_length(doc, fmt::format("&{};", text_of(node->name)), budget - count, 0);
      }
    }
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
      if (is_text_element(node)) ++inside;
      node = node->children;
      continue;
    }
    while (node != nullptr && node->next == nullptr) {
      node = node->parent;
      if (node == nullptr || node->type != XML_ELEMENT_NODE) return count;  // back at the document
      if (is_text_element(node)) --inside;
    }
    if (node != nullptr) node = node->next;
  }
  return count;
}

std::expected<DecodedImage, std::string> decode_outside_picture(std::span<const std::uint8_t> bytes,
                                                                PictureKind kind, const ImageLimits& limits,
                                                                std::optional<Vec2> size) {
  if (kind == PictureKind::Svg && bytes.size() <= limits.max_bytes &&
      svg_text_length(bytes, limits.max_svg_text) > limits.max_svg_text) {
    return std::unexpected(
        fmt::format("the SVG picture holds more than {} characters of text", limits.max_svg_text));
  }
  return decode_picture(bytes, kind, limits, size);
}

}  // namespace vakro::ui
