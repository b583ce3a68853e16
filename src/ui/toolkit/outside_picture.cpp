#include "ui/toolkit/outside_picture.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ui/toolkit/svg_decode.h"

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

// librsvg lays out what an element includes or a data address holds as a
// document of its own, whose text the walk below would not see: only
// pictures that cannot hold text are let through.
std::optional<std::string> nested_document(const xmlNode* node) {
  if (node->ns != nullptr && text_of(node->ns->href).starts_with("http://www.w3.org/2001/XInclude"))
    return std::string("it includes another document");
  for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
    if (text_of(attribute->name) != "href" || attribute->children == nullptr) continue;
    std::string value(text_of(attribute->children->content));
    value.erase(0, value.find_first_not_of(" \t\r\n"));
    std::ranges::transform(value, value.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!value.starts_with("data:")) continue;
    const std::string type = value.substr(5, value.find_first_of(";,") - 5);
    if (type != "image/png" && type != "image/jpeg" && type != "image/jpg" && type != "image/gif")
      return fmt::format("it holds a picture of type \"{}\" in a data address", type);
  }
  return std::nullopt;
}

std::once_flag xml_ready;

// libxml2's reason, without its line feed.
std::string reason(xmlParserCtxt* context) {
  const xmlError* error = xmlCtxtGetLastError(context);
  if (error == nullptr || error->message == nullptr) return "not an XML document";
  std::string text(error->message);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return error->line > 0 ? fmt::format("{} (line {})", text, error->line) : text;
}

bool gzip_compressed(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

// What librsvg reads of a gzip-compressed SVG: the first member's
// contents, once, whatever follows it; here no more than `limit` bytes.
std::expected<std::vector<std::uint8_t>, std::string> decompressed(std::span<const std::uint8_t> bytes,
                                                                   std::size_t limit) {
  if (bytes.size() > UINT_MAX) return std::unexpected(std::string("the compressed SVG picture is too large"));
  z_stream stream{};
  if (::inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
    return std::unexpected(std::string("the compressed SVG picture could not be opened"));
  const std::unique_ptr<z_stream, decltype(&::inflateEnd)> owner(&stream, ::inflateEnd);
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 64 * 1024> buffer{};
  for (;;) {
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    const int status = ::inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = buffer.size() - stream.avail_out;
    if (produced > limit - out.size()) {
      return std::unexpected(fmt::format("the SVG picture is larger than {} bytes once decompressed", limit));
    }
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(produced));
    if (status == Z_STREAM_END) return out;
    if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0))
      return std::unexpected(std::string("the compressed SVG picture is cut short"));
    if (status != Z_OK) {
      return std::unexpected(fmt::format("the compressed SVG picture is damaged: {}",
                                         stream.msg != nullptr ? stream.msg : "no reason given"));
    }
  }
}

}  // namespace

std::expected<std::span<const std::uint8_t>, std::string> svg_document(std::span<const std::uint8_t> bytes,
                                                                       std::size_t max_bytes,
                                                                       std::vector<std::uint8_t>& inflated) {
  if (!gzip_compressed(bytes)) return bytes;
  auto document = decompressed(bytes, max_bytes);
  if (!document) return std::unexpected(std::move(document.error()));
  inflated = std::move(*document);
  return inflated;
}

std::expected<std::size_t, std::string> svg_text_length(std::span<const std::uint8_t> bytes,
                                                        std::size_t budget) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return budget + 1;
  std::call_once(xml_ready, xmlInitParser);
  const std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(),
                                                                             xmlFreeParserCtxt);
  if (!context) return std::unexpected(std::string("no memory to read it"));
  xmlDoc* doc = xmlCtxtReadMemory(context.get(), reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<int>(bytes.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // librsvg reads it with libxml2 too: what libxml2 refuses, it refuses.
  if (doc == nullptr) return std::unexpected(reason(context.get()));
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
    if (node->type == XML_ELEMENT_NODE) {
      if (auto nested = nested_document(node)) return std::unexpected(std::move(*nested));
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
  if (kind != PictureKind::Svg || bytes.empty() || bytes.size() > limits.max_bytes)
    return decode_picture(bytes, kind, limits, size);
  // librsvg would decompress it itself: what it would lay out is counted,
  // and handed to it as counted.
  std::vector<std::uint8_t> inflated;
  const auto document = svg_document(bytes, limits.max_bytes, inflated);
  if (!document) return std::unexpected(document.error());
  const auto text = svg_text_length(*document, limits.max_svg_text);
  if (!text) return std::unexpected(fmt::format("the SVG picture cannot be read: {}", text.error()));
  if (*text > limits.max_svg_text) {
    return std::unexpected(
        fmt::format("the SVG picture holds more than {} characters of text", limits.max_svg_text));
  }
  return decode_picture(*document, kind, limits, size);
}

}  // namespace vakro::ui
