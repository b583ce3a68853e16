/*
 * Builds JSON text in one string through chained calls, placing commas, line breaks and
 * indentation itself. Keys and values alike first pass through before_value, which consults the
 * stack of open containers and the flag a key leaves behind. The order of calls is not checked:
 * the caller pairs each begin with its end and gives a key before each value in an object.
 */
#include "base/json_writer.h"

#include <cstdint>

#include <fmt/format.h>

#include "base/hex.h"

namespace vakro::json {

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // Without the cast, a signed char would make bytes from 0x80 up negative and have them
        // escaped as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          const auto byte = static_cast<std::uint8_t>(c);
          append_hex_lower(out, std::span(&byte, 1));
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

Writer::Writer(Style style) : style_(style) {
  out_.reserve(128);
}

void Writer::new_line(std::size_t depth) {
  out_ += '\n';
  out_.append(depth * 2, ' ');
}

void Writer::before_value() {
  // The key has already written the comma and indentation for this member, so its value follows
  // directly.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.has_items) out_ += ',';
  level.has_items = true;
  if (style_ == Style::Pretty) new_line(levels_.size());
}

Writer& Writer::open(char bracket) {
  // Runs before the push, because the comma belongs to the parent container.
  before_value();
  out_ += bracket;
  levels_.push_back(Level{});
  return *this;
}

Writer& Writer::close(char bracket) {
  const bool had_items = levels_.back().has_items;
  levels_.pop_back();
  // After the pop the depth is the parent's, which lines the bracket up with the line that opened
  // it.
  if (style_ == Style::Pretty && had_items) new_line(levels_.size());
  out_ += bracket;
  return *this;
}

Writer& Writer::begin_object() {
  return open('{');
}
Writer& Writer::end_object() {
  return close('}');
}
Writer& Writer::begin_array() {
  return open('[');
}
Writer& Writer::end_array() {
  return close(']');
}

Writer& Writer::key(std::string_view key) {
  before_value();
  append_quoted(out_, key);
  out_ += style_ == Style::Pretty ? ": " : ":";
  after_key_ = true;
  return *this;
}

Writer& Writer::string(std::string_view text) {
  before_value();
  append_quoted(out_, text);
  return *this;
}

Writer& Writer::integer(std::int64_t value) {
  before_value();
  fmt::format_to(std::back_inserter(out_), "{}", value);
  return *this;
}

Writer& Writer::unsigned_integer(std::uint64_t value) {
  before_value();
  fmt::format_to(std::back_inserter(out_), "{}", value);
  return *this;
}

Writer& Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::optional_string(const std::optional<std::string>& text) {
  return text ? string(*text) : null();
}

// Copied without checking or re-indenting, so it keeps its compact form even in the pretty style.
Writer& Writer::raw(std::string_view json) {
  before_value();
  out_ += json;
  return *this;
}

}  // namespace vakro::json
