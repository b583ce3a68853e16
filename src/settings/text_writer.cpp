#include "settings/text_writer.h"

#include <fmt/format.h>

#include "base/unicode.h"

namespace vakro::settings {
namespace {

bool is_listed_white_space(char32_t c) {
  return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_private_use(char32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

// Characters a reader of the file could not see or tell apart.
bool needs_unicode_escape(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || is_private_use(c) || is_listed_white_space(c) ||
         c >= 0x3FFFE || unicode::is_grapheme_extend(c) || unicode::is_default_ignorable(c) ||
         unicode::is_format(c) || unicode::is_unassigned(c);
}

void append_escaped(std::string& out, char32_t c) {
  switch (c) {
    case U'\0':
      out += "\\0";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'"':
      out += "\\\"";
      return;
    case U'\'':
      out += "\\'";
      return;
    case U'\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  if (c >= 0x20 && c <= 0x7E) {
    out += static_cast<char>(c);
  } else if (needs_unicode_escape(c)) {
    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
  } else {
    unicode::append_utf8(out, c);
  }
}

}  // namespace

void append_quoted_text(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t pos = 0; pos < text.size();) append_escaped(out, unicode::next_code_point(text, pos));
  out += '"';
}

void TextWriter::before_value() {
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.kind == Kind::List) {
    if (level.items++ > 0) out_ += ',';
  } else if (level.kind == Kind::Map) {
    // Keys and values alternate: a key after an entry takes a comma, a value a colon.
    if (level.items > 0) out_ += level.items % 2 == 1 ? ':' : ',';
    ++level.items;
  }
}

void TextWriter::open(Kind kind, std::string_view bracket) {
  before_value();
  if (levels_.size() == kMaxNesting) too_deep_ = true;
  levels_.push_back({kind});
  out_ += bracket;
}

void TextWriter::close(std::string_view bracket) {
  levels_.pop_back();
  out_ += bracket;
}

void TextWriter::begin_record() {
  open(Kind::Record, "(");
}

void TextWriter::field(std::string_view name) {
  Level& level = levels_.back();
  if (level.items++ > 0) out_ += ',';
  out_ += name;
  out_ += ':';
}

void TextWriter::end_record() {
  close(")");
}

void TextWriter::begin_list() {
  open(Kind::List, "[");
}

void TextWriter::end_list() {
  close("]");
}

void TextWriter::begin_map() {
  open(Kind::Map, "{");
}

void TextWriter::end_map() {
  close("}");
}

void TextWriter::none() {
  before_value();
  out_ += "None";
}

void TextWriter::begin_some() {
  open(Kind::Some, "Some(");
}

void TextWriter::end_some() {
  close(")");
}

void TextWriter::text(std::string_view text) {
  before_value();
  append_quoted_text(out_, text);
}

void TextWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void TextWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  fmt::format_to(std::back_inserter(out_), "{}", value);
}

void TextWriter::signed_integer(std::int64_t value) {
  before_value();
  fmt::format_to(std::back_inserter(out_), "{}", value);
}

void TextWriter::variant(std::string_view name) {
  before_value();
  out_ += name;
}

json::Result<std::string> TextWriter::finish() && {
  if (too_deep_)
    return std::unexpected(json::Error{fmt::format("nesting limit of {} exceeded", kMaxNesting)});
  return std::move(out_);
}

void write_optional_i64(TextWriter& writer, const std::optional<std::int64_t>& value) {
  if (!value) {
    writer.none();
    return;
  }
  writer.begin_some();
  writer.signed_integer(*value);
  writer.end_some();
}

}  // namespace vakro::settings
