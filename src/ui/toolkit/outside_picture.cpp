#include "ui/toolkit/outside_picture.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.h"
#include "ui/toolkit/svg_decode.h"

namespace vakro::ui {
namespace {

// An entity may name others; libxml2 reads no deeper.
constexpr int kMaxEntityDepth = 40;
// What an attribute or a style sheet may grow to once its entities are
// expanded (as written out, each may be as long as the document).
constexpr std::size_t kMaxExpanded = std::size_t(1) << 20;

std::string_view text_of(const xmlChar* text) {
  return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

std::string_view name_of(const xmlNode* node) {
  return text_of(node->name);
}

std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_ascii_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_white_space(text.back())) text.remove_suffix(1);
  return text;
}

bool contains_ignoring_ascii_case(std::string_view text, std::string_view part) {
  return std::ranges::search(text, part, [](char a, char b) {
           return ascii_lower(a) == ascii_lower(b);
         }).begin() != text.end();
}

// ---- values as librsvg reads them, entities expanded ----

xmlEntity* entity_of(const xmlNode* reference) {
  xmlNode* target = reference->children;
  if (target != nullptr && target->type == XML_ENTITY_DECL) return reinterpret_cast<xmlEntity*>(target);
  return xmlGetDocEntity(reference->doc, reference->name);
}

// Appends `raw` (a default value the document type declares, an entity's
// text) with its entity references expanded; false once more than `room`
// would be taken (a reference takes one, so chains of empty ones end too).
bool expand(const xmlDoc* doc, std::string_view raw, std::string& out, std::size_t& room, int depth) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::size_t end = raw[i] == '&' ? raw.find(';', i) : std::string_view::npos;
    const xmlEntity* entity = nullptr;
    if (end != std::string_view::npos && end > i + 1 && raw[i + 1] != '#') {
      const std::string name(raw.substr(i + 1, end - i - 1));
      entity = xmlGetDocEntity(doc, reinterpret_cast<const xmlChar*>(name.c_str()));
    }
    if (room == 0 || (entity != nullptr && depth >= kMaxEntityDepth)) return false;
    --room;
    if (entity == nullptr) {
      out += raw[i];
      continue;
    }
    if (!expand(doc, text_of(entity->content), out, room, depth + 1)) return false;
    i = end;
  }
  return true;
}

// The same for `nodes`, an attribute's value or a style sheet's text.
bool gather(const xmlNode* nodes, std::string& out, std::size_t& room, int depth) {
  const auto take = [&](std::string_view text) {
    if (text.size() > room) return false;
    room -= text.size();
    out += text;
    return true;
  };
  for (const xmlNode* node = nodes; node != nullptr; node = node->next) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (!take(text_of(node->content))) return false;
    } else if (node->type == XML_ENTITY_REF_NODE) {
      if (room == 0 || depth >= kMaxEntityDepth) return false;
      --room;
      const xmlEntity* entity = entity_of(node);
      if (entity == nullptr) continue;
      if (entity->children != nullptr ? !gather(entity->children, out, room, depth + 1)
                                      : !expand(node->doc, text_of(entity->content), out, room, depth + 1))
        return false;
    } else if (node->type == XML_ELEMENT_NODE) {
      if (!gather(node->children, out, room, depth)) return false;
    }
  }
  return true;
}

// An attribute's value as librsvg reads it; nothing when it is longer
// than kMaxExpanded once its entities are expanded.
std::optional<std::string> value_of(const xmlAttr* attribute) {
  const xmlNode* first = attribute->children;
  if (first != nullptr && first->next == nullptr && first->type == XML_TEXT_NODE)
    return std::string(text_of(first->content));
  std::string value;
  std::size_t room = kMaxExpanded;
  if (!gather(first, value, room, 0)) return std::nullopt;
  return value;
}

// ---- where CSS paints with another element ----

struct CssReference {
  std::string property;  // lower-cased; empty outside a declaration
  std::string id;
};

struct CssFound {
  std::vector<CssReference> references;
  bool imports = false;        // a style sheet from a data address
  bool context_paint = false;  // context-fill or context-stroke
};

// Reads CSS as librsvg's parser tokenizes it (comments, strings, escapes)
// for what refers to an element of the document: url(#id), in a value or
// a style sheet; style sheets imported from a data address, which this
// reading cannot see into; and paints taken from the element a marker or
// <use> is drawn for.
class CssReferences {
 public:
  explicit CssReferences(std::string_view css) : css_(css) {}

  void read(CssFound& found) {
    std::string property;
    std::string word;
    bool after_word = false;
    while (at_ < css_.size()) {
      const char c = css_[at_];
      if (c == '/' && is(at_ + 1, '*')) {
        const std::size_t end = css_.find("*/", at_ + 2);
        at_ = end == std::string_view::npos ? css_.size() : end + 2;
        continue;
      }
      if (space(c)) {
        ++at_;
        continue;
      }
      after_word = false;
      if (c == '"' || c == '\'') {
        (void)quoted();
      } else if (c == '@' && word_starts(at_ + 1)) {
        ++at_;
        if (equals_ignoring_ascii_case(name(), "import") && imports_data()) found.imports = true;
      } else if (word_starts(at_)) {
        std::string read = name();
        if (is(at_, '(') && equals_ignoring_ascii_case(read, "url")) {
          ++at_;
          const std::string target = url();
          const std::string_view address = trimmed(target);
          if (address.starts_with('#'))
            found.references.push_back({property, std::string(address.substr(1))});
        } else {
          found.context_paint = found.context_paint || equals_ignoring_ascii_case(read, "context-fill") ||
                                equals_ignoring_ascii_case(read, "context-stroke");
          word = std::move(read);
          after_word = true;
        }
      } else {
        if (c == ':') property = ascii_lowercase(word);
        if (c == ';' || c == '{' || c == '}') property.clear();
        ++at_;
      }
      if (!after_word) word.clear();
    }
  }

 private:
  static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
  static bool line_end(char c) { return c == '\n' || c == '\r' || c == '\f'; }
  bool is(std::size_t i, char c) const { return i < css_.size() && css_[i] == c; }
  bool escape_at(std::size_t i) const {
    return is(i, '\\') && (i + 1 == css_.size() || !line_end(css_[i + 1]));
  }
  bool name_start(std::size_t i) const {
    if (i >= css_.size()) return false;
    const char c = css_[i];
    return is_ascii_alpha(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
  }
  bool word_starts(std::size_t i) const {
    if (is(i, '-')) return name_start(i + 1) || is(i + 1, '-') || escape_at(i + 1);
    return name_start(i) || escape_at(i);
  }

  // At the character after a backslash.
  void escape(std::string& out) {
    if (at_ == css_.size()) {
      append_utf8(out, 0xFFFD);
      return;
    }
    if (!is_ascii_hex_digit(css_[at_])) {
      out += css_[at_++];
      return;
    }
    std::uint32_t code = 0;
    for (int digits = 0; digits < 6 && at_ < css_.size() && is_ascii_hex_digit(css_[at_]); ++digits) {
      const char c = ascii_lower(css_[at_++]);
      code = code * 16 + static_cast<std::uint32_t>(is_ascii_digit(c) ? c - '0' : c - 'a' + 10);
    }
    if (at_ < css_.size() && space(css_[at_])) at_ += css_.compare(at_, 2, "\r\n") == 0 ? 2 : 1;
    append_utf8(out, code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ? 0xFFFD : code);
  }

  static void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string name() {
    std::string out;
    while (at_ < css_.size()) {
      const char c = css_[at_];
      if (escape_at(at_)) {
        ++at_;
        escape(out);
      } else if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '_' || c == '-' ||
                 static_cast<unsigned char>(c) >= 0x80) {
        out += c;
        ++at_;
      } else {
        break;
      }
    }
    return out;
  }

  // At the opening quote.
  std::string quoted() {
    const char quote = css_[at_++];
    std::string out;
    while (at_ < css_.size() && css_[at_] != quote) {
      const char c = css_[at_];
      if (line_end(c)) return out;  // a string cut by a line ends there
      ++at_;
      if (c != '\\') {
        out += c;
      } else if (at_ < css_.size() && line_end(css_[at_])) {
        at_ += css_.compare(at_, 2, "\r\n") == 0 ? 2 : 1;
      } else {
        escape(out);
      }
    }
    if (at_ < css_.size()) ++at_;
    return out;
  }

  // After "url(": the address, quoted or not.
  std::string url() {
    while (at_ < css_.size() && space(css_[at_])) ++at_;
    if (is(at_, '"') || is(at_, '\'')) return quoted();
    std::string out;
    while (at_ < css_.size() && css_[at_] != ')') {
      if (escape_at(at_)) {
        ++at_;
        escape(out);
      } else {
        out += css_[at_++];
      }
    }
    if (at_ < css_.size()) ++at_;
    return out;
  }

  // After "@import": whether what it imports lies in a data address; any
  // other address librsvg does not load for a document without a place.
  bool imports_data() {
    while (at_ < css_.size() && space(css_[at_])) ++at_;
    std::string address;
    if (is(at_, '"') || is(at_, '\'')) {
      address = quoted();
    } else if (word_starts(at_)) {
      if (!equals_ignoring_ascii_case(name(), "url") || !is(at_, '(')) return false;
      ++at_;
      address = url();
    }
    return ascii_lowercase(trimmed(address)).starts_with("data:");
  }

  std::string_view css_;
  std::size_t at_ = 0;
};

// ---- how often each text is drawn ----

// At most the vertices of path data or a list of points, where markers
// are drawn: each takes a number or a command letter at least.
std::size_t vertex_bound(std::string_view data) {
  std::size_t count = 1;
  std::size_t at = 0;
  while (at < data.size()) {
    const char c = data[at];
    if (is_ascii_alpha(c)) {
      ++count;
      ++at;
    } else if (is_ascii_digit(c) || c == '.') {
      ++count;
      bool point = false;
      while (at < data.size() && (is_ascii_digit(data[at]) || (data[at] == '.' && !point))) {
        point = point || data[at] == '.';
        ++at;
      }
      const auto digit = [&](std::size_t i) { return i < data.size() && is_ascii_digit(data[i]); };
      if (at < data.size() && (data[at] == 'e' || data[at] == 'E')) {
        const std::size_t sign = at + 1 < data.size() && (data[at + 1] == '+' || data[at + 1] == '-') ? 1 : 0;
        if (digit(at + 1 + sign)) {
          at += 1 + sign;
          while (digit(at)) ++at;
        }
      }
    } else {
      ++at;
    }
  }
  return count;
}

// How an element draws one it refers to.
enum class Draws : std::uint8_t {
  // A child, or an entity's content where it is referenced.
  Inside,
  // "#id" in an href (<use>, <tref>, a pattern's or feImage's): once
  // where the element is drawn, what it paints with included.
  Whole,
  // url(#id) for fill, stroke, clip-path, mask or filter: once for each
  // shape and span painted with the property, the element's and those it
  // passes the property down to (a pattern is laid out once a paint,
  // whatever its tiles).
  PerPaint,
  // url(#id) for a marker, or a property not known: once for each vertex
  // of those.
  PerVertex,
};

// librsvg lays out what an element includes or a data address holds as a
// document of its own, whose text the count would not see: only pictures
// that cannot hold text are let through.
std::optional<std::string> nested_picture(std::string_view href) {
  const std::string value = ascii_lowercase(trimmed(href));
  if (!value.starts_with("data:")) return std::nullopt;
  const std::string type = value.substr(5, value.find_first_of(";,") - 5);
  if (type != "image/png" && type != "image/jpeg" && type != "image/jpg" && type != "image/gif")
    return fmt::format("it holds a picture of type \"{}\" in a data address", type);
  return std::nullopt;
}

bool is_xinclude(const xmlNode* node) {
  return node->ns != nullptr && text_of(node->ns->href).starts_with("http://www.w3.org/2001/XInclude");
}

// The characters of text librsvg would lay out for a document, each text
// as often as it is drawn, counted up to the cap.
//
// Every element, and each entity's content, is a part: drawn once where
// it stands, and again for each reference that draws it. An href ("#id":
// <use>, <tref>, a pattern's, feImage's) draws the whole part once; url()
// draws a pattern, mask, clip path or filter once for every shape and
// span painted with it, and a marker once for every vertex. Each part is
// counted once, from the counts of the parts it draws, each sum held at
// the cap. librsvg draws nothing through a reference back into what it is
// drawing, so a loop ends, but what it draws on the way has no cheap
// bound: a loop that reaches text is refused. So is text painted through
// a style sheet (which may apply to every element, those inside the part
// referred to among them, each a loop), and so is a pattern holding text
// in a document with context-fill or context-stroke, with which a
// marker's content paints again with the marked element's pattern, once
// a vertex for each of its shapes.
class TextCount {
 public:
  explicit TextCount(std::size_t budget)
      : cap_(std::min(budget, std::numeric_limits<std::size_t>::max() / 4) + 1) {}

  std::expected<std::size_t, std::string> run(xmlDoc* doc) {
    if (doc->intSubset != nullptr) {
      for (const xmlNode* node = doc->intSubset->children; node != nullptr; node = node->next) {
        if (node->type != XML_ATTRIBUTE_DECL) continue;
        const auto* declared = reinterpret_cast<const xmlAttribute*>(node);
        if (declared->defaultValue != nullptr &&
            may_refer(text_of(declared->name), text_of(declared->defaultValue)))
          defaults_[std::string(text_of(declared->elem))].push_back(declared);
      }
    }
    index(doc);
    if (auto read = read_ids(); !read) return std::unexpected(std::move(read.error()));
    if (auto read = read_parts(); !read) return std::unexpected(std::move(read.error()));
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (root == nullptr) return 0;
    return count(index_of(root));
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  struct Edge {
    std::uint32_t to;
    Draws draws;
  };

  struct Part {
    // An element, an entity (xmlEntity) for its content, or none for the
    // elements that share an id, which a reference to it draws.
    xmlNode* node;
    bool entity;
    bool in_text;              // its character data is laid out as text
    std::size_t text = 0;      // characters of its own text
    std::size_t paints = 1;    // shapes and spans it paints itself
    std::size_t vertices = 1;  // where it draws markers, or paints, at most
    std::uint32_t first_edge = 0;
    std::uint32_t members = kNone;  // of the elements sharing an id, the first
  };

  std::size_t add(std::size_t a, std::size_t b) const { return std::min(cap_, a + b); }
  std::size_t times(std::size_t a, std::size_t b) const {
    if (a == 0 || b == 0) return 0;
    return a > cap_ / b ? cap_ : std::min(cap_, a * b);
  }

  static std::uint32_t index_of(const xmlNode* node) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(node->_private) - 1);
  }
  void add_part(xmlNode* node, bool entity, bool in_text) {
    node->_private = reinterpret_cast<void*>(static_cast<std::uintptr_t>(parts_.size() + 1));
    parts_.push_back({.node = node, .entity = entity, .in_text = in_text});
  }

  // Every element, and each entity's content once, wherever it is
  // referenced.
  void index(xmlDoc* doc) {
    std::vector<std::pair<xmlNode*, bool>> lists{{doc->children, false}};
    while (!lists.empty()) {
      auto [node, in_text] = lists.back();
      lists.pop_back();
      for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
          const bool inside = in_text || name_of(node) == "text";
          add_part(node, false, inside);
          if (node->children != nullptr) lists.emplace_back(node->children, inside);
        } else if (node->type == XML_ENTITY_REF_NODE) {
          xmlEntity* entity = entity_of(node);
          // The predefined ones are shared by every document.
          if (entity == nullptr || entity->etype == XML_INTERNAL_PREDEFINED_ENTITY ||
              entity->_private != nullptr)
            continue;
          // Where it stands decides nothing: its text counts everywhere.
          add_part(reinterpret_cast<xmlNode*>(entity), true, true);
          if (entity->children != nullptr) lists.emplace_back(entity->children, true);
        } else if (node->type == XML_PI_NODE && name_of(node) == "xml-stylesheet") {
          const std::string content = ascii_lowercase(text_of(node->content));
          imports_ = imports_ || content.find("data:") != std::string::npos;
        }
      }
    }
  }

  std::expected<void, std::string> read_ids() {
    std::unordered_map<std::string, std::uint32_t> first;
    next_with_id_.assign(parts_.size(), kNone);
    for (std::uint32_t i = 0; i < parts_.size(); ++i) {
      if (parts_[i].entity) continue;
      // The rest are read once, with the parts.
      auto attributes = attributes_of(parts_[i].node, "id");
      if (!attributes) return std::unexpected(std::move(attributes.error()));
      for (Attribute& attribute : *attributes) {
        const auto [at, added] = first.try_emplace(std::move(attribute.value), i);
        if (!added) {
          next_with_id_[i] = at->second;
          at->second = i;
        }
      }
    }
    // An id that several elements hold draws them all (librsvg takes the
    // first), through one part, however often it is referred to.
    for (auto& [id, element] : first) {
      std::uint32_t drawn = element;
      if (next_with_id_[element] != kNone) {
        drawn = static_cast<std::uint32_t>(parts_.size());
        parts_.push_back({.node = nullptr, .entity = false, .in_text = false, .members = element});
      }
      drawn_by_id_.emplace(id, drawn);
    }
    return {};
  }

  void refer(std::string_view id, Draws draws) {
    const auto found = drawn_by_id_.find(std::string(id));
    if (found != drawn_by_id_.end()) edges_.push_back({found->second, draws});
  }

  // Whether CSS in it could paint with another element.
  static bool may_paint(std::string_view value) {
    return value.find('(') != std::string_view::npos || value.find('\\') != std::string_view::npos ||
           contains_ignoring_ascii_case(value, "context");
  }
  static bool may_refer(std::string_view name, std::string_view value) {
    return name == "id" || name == "href" || name == "d" || name == "points" || may_paint(value) ||
           value.find('&') != std::string_view::npos;
  }

  static Draws draws_for(std::string_view property) {
    return property == "fill" || property == "stroke" || property == "clip-path" || property == "mask" ||
                   property == "filter"
               ? Draws::PerPaint
               : Draws::PerVertex;
  }

  struct Attribute {
    std::string_view name;
    std::string value;
  };

  // Its attributes as librsvg reads them: entities expanded, and with the
  // defaults the document type declares for those it does not give; with
  // `only`, just those of that name.
  std::expected<std::vector<Attribute>, std::string> attributes_of(const xmlNode* element,
                                                                   std::string_view only = {}) const {
    const auto wanted = [only](std::string_view name) { return only.empty() || name == only; };
    std::vector<Attribute> out;
    for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
      if (!wanted(text_of(attribute->name))) continue;
      std::optional<std::string> value = value_of(attribute);
      if (!value) return std::unexpected(too_long());
      out.push_back({text_of(attribute->name), std::move(*value)});
    }
    if (defaults_.empty()) return out;
    std::string name(name_of(element));
    if (element->ns != nullptr && element->ns->prefix != nullptr)
      name = fmt::format("{}:{}", text_of(element->ns->prefix), name);
    const auto declared = defaults_.find(name);
    if (declared == defaults_.end()) return out;
    for (const xmlAttribute* given : declared->second) {
      if (!wanted(text_of(given->name))) continue;
      const bool written = [&] {
        for (const xmlAttr* attribute = element->properties; attribute != nullptr;
             attribute = attribute->next) {
          const xmlChar* prefix = attribute->ns != nullptr ? attribute->ns->prefix : nullptr;
          if (text_of(attribute->name) == text_of(given->name) &&
              (prefix == nullptr) == (given->prefix == nullptr) && text_of(prefix) == text_of(given->prefix))
            return true;
        }
        return false;
      }();
      if (written) continue;
      std::string value;
      std::size_t room = kMaxExpanded;
      if (!expand(element->doc, text_of(given->defaultValue), value, room, 0))
        return std::unexpected(too_long());
      out.push_back({text_of(given->name), std::move(value)});
    }
    return out;
  }

  static std::string too_long() {
    return fmt::format(
        "an attribute or style sheet in it is longer than {} bytes once its entities are expanded",
        kMaxExpanded);
  }

  std::expected<void, std::string> read_parts() {
    for (std::uint32_t i = 0; i < parts_.size(); ++i) {
      Part& part = parts_[i];
      part.first_edge = static_cast<std::uint32_t>(edges_.size());
      if (part.node == nullptr) {
        for (std::uint32_t member = part.members; member != kNone; member = next_with_id_[member])
          edges_.push_back({member, Draws::Inside});
        part.paints = part.vertices = 0;
        continue;
      }
      part.paints = part.entity ? 0 : 1;
      for (const xmlNode* child = part.node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
          edges_.push_back({index_of(child), Draws::Inside});
        } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
          if (!part.in_text) continue;
          ++part.paints;
          part.text = add(part.text, characters(text_of(child->content)));
        } else if (child->type == XML_ENTITY_REF_NODE) {
          // Its content may hold elements: drawn wherever it is referenced.
          const xmlEntity* entity = entity_of(child);
          if (part.in_text) ++part.paints;
          if (entity != nullptr && entity->_private != nullptr) {
            edges_.push_back({index_of(reinterpret_cast<const xmlNode*>(entity)), Draws::Inside});
          } else if (part.in_text) {
            // A character's name, or one whose meaning is not known.
            part.text =
                add(part.text,
                    entity != nullptr ? std::max<std::size_t>(1, characters(text_of(entity->content))) : 1);
          }
        }
      }
      if (part.entity) {
        const auto* entity = reinterpret_cast<const xmlEntity*>(part.node);
        if (entity->children == nullptr) part.text = characters(text_of(entity->content));
        part.vertices = part.paints;
        continue;
      }
      if (is_xinclude(part.node)) return std::unexpected(std::string("it includes another document"));
      if (auto read = read_attributes(part); !read) return read;
      if (name_of(part.node) == "style") {
        std::string sheet;
        std::size_t room = kMaxExpanded;
        if (!gather(part.node->children, sheet, room, 0)) return std::unexpected(too_long());
        CssFound found;
        CssReferences(sheet).read(found);
        for (const CssReference& reference : found.references) sheet_ids_.push_back(reference.id);
        imports_ = imports_ || found.imports;
        context_paint_ = context_paint_ || found.context_paint;
      }
    }
    return {};
  }

  std::expected<void, std::string> read_attributes(Part& part) {
    const bool link = name_of(part.node) == "a";
    part.vertices = part.paints + (name_of(part.node) == "line" ? 1 : 0);
    const auto attributes = attributes_of(part.node);
    if (!attributes) return std::unexpected(attributes.error());
    for (const auto& [name, value] : *attributes) {
      if (name == "href") {
        if (auto nested = nested_picture(value)) return std::unexpected(std::move(*nested));
        const std::string_view address = trimmed(value);
        if (!link && address.starts_with('#')) refer(address.substr(1), Draws::Whole);
      } else if (name == "d" || name == "points") {
        part.vertices = add(part.vertices, vertex_bound(value));
      }
      if (!may_paint(value)) continue;
      CssFound found;  // an @import in a value imports nothing
      CssReferences(value).read(found);
      context_paint_ = context_paint_ || found.context_paint;
      for (const CssReference& reference : found.references)
        refer(reference.id, draws_for(name == "style" ? std::string_view(reference.property) : name));
    }
    return {};
  }

  std::uint32_t edges_end(std::uint32_t part) const {
    return part + 1 < parts_.size() ? parts_[part + 1].first_edge : static_cast<std::uint32_t>(edges_.size());
  }

  enum : std::uint8_t { kUnseen, kCounting, kCounted };

  std::expected<std::size_t, std::string> count(std::uint32_t root) {
    const std::size_t size = parts_.size();
    std::vector<std::uint8_t> state(size, kUnseen);
    std::vector<std::size_t> text(size), paints(size), vertices(size);
    std::vector<std::uint32_t> looped;  // parts referred to from inside themselves
    struct Frame {
      std::uint32_t part;
      std::uint32_t next;
    };
    std::vector<Frame> stack{{root, parts_[root].first_edge}};
    state[root] = kCounting;
    while (!stack.empty()) {
      const std::uint32_t part = stack.back().part;
      if (stack.back().next < edges_end(part)) {
        const std::uint32_t to = edges_[stack.back().next++].to;
        if (state[to] == kUnseen) {
          state[to] = kCounting;
          stack.push_back({to, parts_[to].first_edge});
        } else if (state[to] == kCounting) {
          looped.push_back(to);
        }
        continue;
      }
      // All it refers to is counted, but what it is drawn inside of.
      const Part& own = parts_[part];
      std::size_t t = own.text, p = own.paints, v = own.vertices;
      for (std::uint32_t e = own.first_edge; e < edges_end(part); ++e) {
        const Edge& edge = edges_[e];
        if (edge.draws != Draws::Inside && edge.draws != Draws::Whole) continue;
        if (state[edge.to] == kCounting) {
          p = v = cap_;  // drawn again inside itself: no bound on its shapes
          continue;
        }
        t = add(t, text[edge.to]);
        p = add(p, paints[edge.to]);
        v = add(v, vertices[edge.to]);
      }
      for (std::uint32_t e = own.first_edge; e < edges_end(part); ++e) {
        const Edge& edge = edges_[e];
        if (state[edge.to] != kCounted) continue;
        if (edge.draws == Draws::PerPaint) t = add(t, times(text[edge.to], p));
        if (edge.draws == Draws::PerVertex) t = add(t, times(text[edge.to], v));
      }
      // An entity counts one at least, as a reference may stand for text.
      if (own.entity) t = std::max<std::size_t>(t, 1);
      text[part] = t;
      paints[part] = p;
      vertices[part] = v;
      state[part] = kCounted;
      stack.pop_back();
      if (t >= cap_) return cap_;  // the root draws it at least once
    }
    for (const std::uint32_t part : looped) {
      if (text[part] > 0)
        return std::unexpected(std::string("it draws text through references that lead back to themselves"));
    }
    bool sheet_paints_text = false;
    for (const std::string& id : sheet_ids_) {
      const auto found = drawn_by_id_.find(id);
      sheet_paints_text = sheet_paints_text || (found != drawn_by_id_.end() && text[found->second] > 0);
    }
    // What an imported sheet refers to is not seen: any element could be.
    if (imports_) {
      for (const auto& [id, drawn] : drawn_by_id_) sheet_paints_text = sheet_paints_text || text[drawn] > 0;
    }
    if (sheet_paints_text) return std::unexpected(std::string("it paints with text through a style sheet"));
    for (std::uint32_t i = 0; context_paint_ && i < size; ++i) {
      const Part& part = parts_[i];
      if (part.node != nullptr && !part.entity && name_of(part.node) == "pattern" && text[i] > 0) {
        return std::unexpected(
            std::string("it paints with context-fill or context-stroke and has a pattern holding text"));
      }
    }
    return text[root];
  }

  std::size_t cap_;
  std::vector<Part> parts_;
  std::vector<Edge> edges_;
  std::unordered_map<std::string, std::uint32_t> drawn_by_id_;  // the part a reference draws
  std::vector<std::uint32_t> next_with_id_;                     // the next element of the same id
  std::vector<std::string> sheet_ids_;
  // Attributes the document type gives elements by default, by the
  // element's name as written.
  std::unordered_map<std::string, std::vector<const xmlAttribute*>> defaults_;
  bool imports_ = false;  // a style sheet from a data address
  bool context_paint_ = false;
};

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
  return TextCount(budget).run(doc);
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
