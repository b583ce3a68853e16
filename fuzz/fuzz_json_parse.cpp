// Any bytes as a JSON document, with and without top-level members left
// unbuilt. An error points inside the text; a tree keeps every value's
// offsets inside its parent's, and writing the tree out and reading it back
// gives the same tree, so the writer's escapes and the reader agree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/json_writer.h"
#include "base/unicode.h"

namespace {

using vakro::json::Type;
using vakro::json::Value;

// Walks the tree depth first, giving each child its parent's range as bounds. Ends are exclusive
// and equal bounds pass: in the text [12] the root may span 0 to 4, and its item must then stay
// within 0 to 4. An empty range fails at any level. Siblings are not compared with each other, so
// overlap between them goes unnoticed here.
bool offsets_nest(const Value& value, std::size_t begin, std::size_t end) {
  if (value.begin() < begin || value.end() > end || value.begin() >= value.end()) return false;
  if (value.type() == Type::Array) {
    for (const Value& item : value.as_array()) {
      if (!offsets_nest(item, value.begin(), value.end())) return false;
    }
  } else if (value.type() == Type::Object) {
    for (const auto& member : value.as_object()) {
      // A member's key has no offsets to compare here, so its bytes are checked instead, as for
      // string values below.
      if (!vakro::unicode::is_valid_utf8(member.key)) return false;
      if (!offsets_nest(member.value, value.begin(), value.end())) return false;
    }
  } else if (value.type() == Type::String) {
    return vakro::unicode::is_valid_utf8(value.as_string());
  }
  return true;
}

void write(vakro::json::Writer& writer, const Value& value) {
  switch (value.type()) {
    case Type::Null:
      writer.null();
      break;
    case Type::Bool:
      writer.boolean(value.as_bool());
      break;
    case Type::Number:
      // The number goes out as the characters that were read, without a conversion, so 1e2 stays
      // 1e2 and same_tree can compare the texts.
      writer.raw(value.as_number().text);
      break;
    case Type::String:
      writer.string(value.as_string());
      break;
    case Type::Array:
      writer.begin_array();
      for (const Value& item : value.as_array()) write(writer, item);
      writer.end_array();
      break;
    case Type::Object:
      writer.begin_object();
      for (const auto& member : value.as_object()) {
        // The key goes out just before its value, and members keep their stored order, which
        // same_tree relies on.
        writer.key(member.key);
        write(writer, member.value);
      }
      writer.end_object();
      break;
  }
}

// Compares kind, content and order but leaves offsets out, since the written text need not space
// or escape its values as the input did.
bool same_tree(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Type::Null:
      return true;
    case Type::Bool:
      return a.as_bool() == b.as_bool();
    case Type::Number:
      return a.as_number().text == b.as_number().text;
    case Type::String:
      return a.as_string() == b.as_string();
    case Type::Array: {
      const auto& x = a.as_array();
      const auto& y = b.as_array();
      // Equal sizes are settled first, so the index into y below stays in range.
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!same_tree(x[i], y[i])) return false;
      }
      return true;
    }
    case Type::Object: {
      const auto& x = a.as_object();
      const auto& y = b.as_object();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        // Members are matched by position, not looked up by key, so the same members in another
        // order count as a different tree.
        if (x[i].key != y[i].key || !same_tree(x[i].value, y[i].value)) return false;
      }
      return true;
    }
  }
  return false;
}

void check(std::string_view text, const vakro::json::ParseOptions& options) {
  const auto parsed = vakro::json::parse(text, options);
  if (!parsed) {
    // An offset equal to the text's size is accepted, which lets an error point at the end of
    // input, the only place in an empty text. A line of 0 is refused, so lines have to count from
    // 1.
    if (parsed.error().offset > text.size() || parsed.error().line == 0) __builtin_trap();
    return;
  }
  if (!offsets_nest(*parsed, 0, text.size())) __builtin_trap();
  vakro::json::Writer writer;
  write(writer, *parsed);
  const std::string written = writer.take();
  // The second reading takes the same options, so one depth limit and one choice of built members
  // apply to both trees.
  const auto again = vakro::json::parse(written, options);
  if (!again || !same_tree(*parsed, *again)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text, {});
  // Members whose key starts with "x" are only checked for syntax.
  check(text, {.max_depth = 16,
               .build_top_level_member = [](std::string_view key) { return !key.starts_with('x'); }});
  return 0;
}
