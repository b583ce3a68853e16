#include "settings/text_reader.h"

#include <limits>
#include <vector>

#include <fmt/format.h>

#include "base/hex.h"
#include "base/json_decode.h"
#include "base/unicode.h"

namespace vakro::settings {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_identifier_char(char c) {
  return is_identifier_start(c) || is_digit(c);
}

bool is_scalar_value(std::uint32_t c) {
  return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// Bytes of the UTF-8 sequence that `lead` begins; 0 when it begins none.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// How a found character shows in a message: printable ASCII as itself,
// anything else by its code point.
std::string describe_char(std::string_view text, std::size_t pos) {
  const char c = text[pos];
  if (c >= 0x20 && c <= 0x7E) return fmt::format("`{}`", c);
  std::size_t next = pos;
  return fmt::format("U+{:04X}", static_cast<std::uint32_t>(unicode::next_code_point(text, next)));
}

std::string list_names(std::span<const std::string_view> names) {
  std::string out;
  for (const std::string_view name : names) out += fmt::format("{}`{}`", out.empty() ? "" : ", ", name);
  return out;
}

}  // namespace

Error TextReader::error_at(std::size_t offset, std::string message) const {
  return json::locate(Error{std::move(message), offset}, text_);
}

Error TextReader::unexpected(std::string_view what) const {
  if (at_end()) return error_at(pos_, fmt::format("unexpected end of text, expected {}", what));
  return error_at(pos_ + 1, fmt::format("expected {}, found {}", what, describe_char(text_, pos_)));
}

bool TextReader::take(char c) {
  if (at_end() || text_[pos_] != c) return false;
  ++pos_;
  return true;
}

Result<void> TextReader::expect(char c) {
  if (auto blank = skip_blank(); !blank) return blank;
  if (!take(c)) return std::unexpected(unexpected(fmt::format("`{}`", c)));
  return {};
}

Result<void> TextReader::skip_blank() {
  while (!at_end()) {
    if (text_.substr(pos_).starts_with("//")) {
      const std::size_t line_end = text_.find('\n', pos_);
      pos_ = line_end == std::string_view::npos ? text_.size() : line_end + 1;
    } else if (text_.substr(pos_).starts_with("/*")) {
      if (auto comment = skip_block_comment(); !comment) return comment;
    } else {
      std::size_t next = pos_;
      if (!unicode::is_white_space(unicode::next_code_point(text_, next))) return {};
      pos_ = next;
    }
  }
  return {};
}

Result<void> TextReader::skip_block_comment() {
  const std::size_t start = pos_;
  std::size_t open = 0;
  while (!at_end()) {
    const std::string_view rest = text_.substr(pos_);
    if (rest.starts_with("/*")) {
      ++open;
      pos_ += 2;
    } else if (rest.starts_with("*/")) {
      pos_ += 2;
      if (--open == 0) return {};
    } else {
      ++pos_;
    }
  }
  return std::unexpected(error_at(start + 2, "unterminated block comment"));
}

std::string_view TextReader::identifier() {
  if (!is_identifier_start(peek())) return {};
  const std::size_t start = pos_;
  while (!at_end() && is_identifier_char(text_[pos_])) ++pos_;
  return text_.substr(start, pos_ - start);
}

Result<void> TextReader::enter() {
  // Called just past the opening bracket, which is where reading stops.
  if (depth_ == kMaxNesting) {
    return std::unexpected(error_at(pos_, fmt::format("nesting limit of {} exceeded", kMaxNesting)));
  }
  ++depth_;
  return {};
}

Result<void> TextReader::read_elements(char close, const ReadValue& read_element) {
  bool first = true;
  bool comma = false;
  for (;;) {
    if (auto blank = skip_blank(); !blank) return blank;
    if (take(close)) return {};
    if (!first && !comma) return std::unexpected(unexpected(fmt::format("`,` or `{}`", close)));
    if (auto element = read_element(); !element) return element;
    first = false;
    if (auto blank = skip_blank(); !blank) return blank;
    comma = take(',');
  }
}

Result<void> TextReader::read_record(std::string_view type_name, std::span<const FieldReader> fields) {
  if (auto blank = skip_blank(); !blank) return blank;
  if (const std::string_view name = identifier(); !name.empty() && name != type_name) {
    return std::unexpected(
        error_at(pos_, fmt::format("expected a record `{}`, found `{}`", type_name, name)));
  }
  if (auto open = expect('('); !open) return open;
  if (auto deeper = enter(); !deeper) return deeper;

  std::vector<bool> seen(fields.size(), false);
  auto read_field = [&]() -> Result<void> {
    const std::string_view name = identifier();
    if (name.empty()) return std::unexpected(unexpected("a field name"));
    const std::size_t name_end = pos_;
    if (auto colon = expect(':'); !colon) return colon;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name != name) continue;
      if (seen[i]) {
        return std::unexpected(
            error_at(name_end, fmt::format("duplicate field `{}` in `{}`", name, type_name)));
      }
      seen[i] = true;
      return fields[i].read();
    }
    return skip_value();
  };
  if (auto elements = read_elements(')', read_field); !elements) return elements;

  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !seen[i]) {
      return std::unexpected(
          error_at(pos_, fmt::format("missing field `{}` in `{}`", fields[i].name, type_name)));
    }
  }
  leave();
  return {};
}

Result<void> TextReader::read_list(const ReadValue& read_element) {
  if (auto open = expect('['); !open) return open;
  if (auto deeper = enter(); !deeper) return deeper;
  if (auto elements = read_elements(']', read_element); !elements) return elements;
  leave();
  return {};
}

Result<void> TextReader::read_map(const ReadValue& read_key, const ReadValue& read_value) {
  if (auto open = expect('{'); !open) return open;
  if (auto deeper = enter(); !deeper) return deeper;
  auto read_entry = [&]() -> Result<void> {
    if (auto key = read_key(); !key) return key;
    if (auto colon = expect(':'); !colon) return colon;
    return read_value();
  };
  if (auto elements = read_elements('}', read_entry); !elements) return elements;
  leave();
  return {};
}

Result<bool> TextReader::read_optional(const ReadValue& read_value) {
  if (auto blank = skip_blank(); !blank) return std::unexpected(blank.error());
  const std::string_view name = identifier();
  if (name == "None") return false;
  if (name.empty()) return std::unexpected(unexpected("`None` or `Some`"));
  if (name != "Some") {
    return std::unexpected(error_at(pos_, fmt::format("expected `None` or `Some`, found `{}`", name)));
  }
  if (auto open = expect('('); !open) return std::unexpected(open.error());
  if (auto deeper = enter(); !deeper) return std::unexpected(deeper.error());
  if (auto value = read_value(); !value) return std::unexpected(value.error());
  if (auto close = expect(')'); !close) return std::unexpected(close.error());
  leave();
  return true;
}

Result<bool> TextReader::read_bool() {
  if (auto blank = skip_blank(); !blank) return std::unexpected(blank.error());
  const std::size_t start = pos_;
  const std::string_view name = identifier();
  if (name == "true") return true;
  if (name == "false") return false;
  pos_ = start;
  return std::unexpected(unexpected("`true` or `false`"));
}

Result<std::string> TextReader::read_text() {
  if (auto blank = skip_blank(); !blank) return std::unexpected(blank.error());
  token_start_ = pos_;
  if (!take('"')) return std::unexpected(unexpected("a text"));
  std::string out;
  for (;;) {
    if (at_end()) return std::unexpected(error_at(pos_, "unterminated text"));
    const char c = text_[pos_];
    if (c == '"') break;
    if (c == '\\') {
      ++pos_;
      if (auto escape = read_escape(out); !escape) return std::unexpected(escape.error());
    } else if (static_cast<unsigned char>(c) < 0x80) {
      out += c;
      ++pos_;
    } else {
      const std::size_t start = pos_;
      const char32_t decoded = unicode::next_code_point(text_, pos_);
      const std::string_view bytes = text_.substr(start, pos_ - start);
      if (decoded == 0xFFFD && bytes != "\xEF\xBF\xBD") {
        return std::unexpected(error_at(pos_, "invalid UTF-8 in text"));
      }
      out += bytes;
    }
  }
  ++pos_;
  token_end_ = pos_;
  return out;
}

Result<void> TextReader::read_escape(std::string& out) {
  if (at_end()) return std::unexpected(error_at(pos_, "unterminated text"));
  const char c = text_[pos_++];
  switch (c) {
    case '0':
      out += '\0';
      return {};
    case 't':
      out += '\t';
      return {};
    case 'n':
      out += '\n';
      return {};
    case 'r':
      out += '\r';
      return {};
    case '"':
    case '\'':
    case '\\':
      out += c;
      return {};
    case 'x':
      return read_byte_escapes(out);
    case 'u': {
      if (!take('{')) return std::unexpected(unexpected("`{` after `\\u`"));
      const std::size_t digits_start = pos_;
      auto code_point = read_hex(1, 6);
      if (!code_point) return std::unexpected(code_point.error());
      if (!take('}')) return std::unexpected(unexpected("`}` after at most six hexadecimal digits"));
      if (!is_scalar_value(*code_point)) {
        return std::unexpected(
            error_at(pos_, fmt::format("`\\u{{{}}}` is not a Unicode scalar value",
                                       text_.substr(digits_start, pos_ - 1 - digits_start))));
      }
      unicode::append_utf8(out, static_cast<char32_t>(*code_point));
      return {};
    }
    default:
      return std::unexpected(
          error_at(pos_, fmt::format("invalid escape: `\\` followed by {}", describe_char(text_, pos_ - 1))));
  }
}

// Consecutive "\xHH" escapes spell one UTF-8 encoded character; the first
// one's "\x" has been read.
Result<void> TextReader::read_byte_escapes(std::string& out) {
  const std::size_t start = pos_;
  auto lead = read_hex(2, 2);
  if (!lead) return std::unexpected(lead.error());
  std::string bytes(1, static_cast<char>(*lead));
  const std::size_t length = utf8_length(static_cast<unsigned char>(*lead));
  while (length > 1 && bytes.size() < length) {
    if (!text_.substr(pos_).starts_with("\\x")) break;
    pos_ += 2;
    auto next = read_hex(2, 2);
    if (!next) return std::unexpected(next.error());
    bytes += static_cast<char>(*next);
  }
  if (bytes.size() != length || !unicode::is_valid_utf8(bytes)) {
    return std::unexpected(error_at(
        pos_, fmt::format("`\\x{}` does not spell a UTF-8 character", text_.substr(start, pos_ - start))));
  }
  out += bytes;
  return {};
}

Result<std::uint32_t> TextReader::read_hex(std::size_t min_digits, std::size_t max_digits) {
  std::uint32_t value = 0;
  std::size_t count = 0;
  while (count < max_digits && !at_end()) {
    const auto digit = hex_digit_value(text_[pos_]);
    if (!digit) break;
    value = value * 16 + *digit;
    ++pos_;
    ++count;
  }
  if (count < min_digits) return std::unexpected(unexpected("a hexadecimal digit"));
  return value;
}

Result<std::uint64_t> TextReader::read_digits(std::uint64_t max, std::string_view type) {
  const std::size_t start = pos_;
  if (!is_digit(peek())) return std::unexpected(unexpected(fmt::format("an integer ({})", type)));
  std::uint64_t value = 0;
  bool overflow = false;
  while (!at_end() && is_digit(text_[pos_])) {
    const auto digit = static_cast<std::uint64_t>(text_[pos_++] - '0');
    if (value > (max - digit) / 10) overflow = true;
    if (!overflow) value = value * 10 + digit;
  }
  if (overflow) {
    return std::unexpected(error_at(
        pos_, fmt::format("integer `{}` out of range for {}", text_.substr(start, pos_ - start), type)));
  }
  return value;
}

Result<std::uint64_t> TextReader::read_unsigned(std::uint64_t max, std::string_view type) {
  if (auto blank = skip_blank(); !blank) return std::unexpected(blank.error());
  return read_digits(max, type);
}

Result<std::int64_t> TextReader::read_i64() {
  if (auto blank = skip_blank(); !blank) return std::unexpected(blank.error());
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const bool negative = take('-');
  // The magnitude of the lowest value is one more than the highest.
  auto magnitude = read_digits(negative ? kMax + 1 : kMax, "i64");
  if (!magnitude) return std::unexpected(magnitude.error());
  if (!negative) return static_cast<std::int64_t>(*magnitude);
  return *magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                : -static_cast<std::int64_t>(*magnitude);
}

Result<std::size_t> TextReader::read_variant(std::string_view enum_name,
                                             std::span<const std::string_view> names) {
  if (auto blank = skip_blank(); !blank) return std::unexpected(blank.error());
  const std::string_view name = identifier();
  if (name.empty()) return std::unexpected(unexpected(fmt::format("a variant of `{}`", enum_name)));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return std::unexpected(error_at(pos_, fmt::format("unknown variant `{}` of `{}`, expected one of {}", name,
                                                    enum_name, list_names(names))));
}

Result<void> TextReader::skip_value() {
  if (auto blank = skip_blank(); !blank) return blank;
  const char c = peek();
  if (c == '"') {
    auto text = read_text();
    if (!text) return std::unexpected(text.error());
    return {};
  }
  if (c == '[') return read_list([this] { return skip_value(); });
  if (c == '{') return read_map([this] { return skip_value(); }, [this] { return skip_value(); });
  if (c == '(') return skip_parenthesised();
  if (c == '-' || is_digit(c)) return skip_number();
  if (identifier().empty()) return std::unexpected(unexpected("a value"));
  // A name alone (a variant, a boolean, "None") or followed by its contents.
  if (auto blank = skip_blank(); !blank) return blank;
  return peek() == '(' ? skip_parenthesised() : Result<void>{};
}

// Integers and decimal numbers with an optional fraction and exponent.
Result<void> TextReader::skip_number() {
  take('-');
  auto skip_digits = [&] {
    if (!is_digit(peek())) return Result<void>{std::unexpected(unexpected("a digit"))};
    while (is_digit(peek())) ++pos_;
    return Result<void>{};
  };
  if (auto digits = skip_digits(); !digits) return digits;
  if (take('.')) {
    if (auto fraction = skip_digits(); !fraction) return fraction;
  }
  if (take('e') || take('E')) {
    if (!take('+')) take('-');
    if (auto exponent = skip_digits(); !exponent) return exponent;
  }
  return {};
}

// A record or tuple of any shape: "(" then fields ("name: value") or plain
// values, ")".
Result<void> TextReader::skip_parenthesised() {
  if (auto open = expect('('); !open) return open;
  if (auto deeper = enter(); !deeper) return deeper;
  if (auto elements = read_elements(')', [this] { return skip_element_of_parentheses(); }); !elements)
    return elements;
  leave();
  return {};
}

Result<void> TextReader::skip_element_of_parentheses() {
  const std::size_t start = pos_;
  if (!identifier().empty()) {
    if (auto blank = skip_blank(); !blank) return blank;
    if (take(':')) return skip_value();
  }
  pos_ = start;
  return skip_value();
}

Result<void> TextReader::finish() {
  if (auto blank = skip_blank(); !blank) return blank;
  if (!at_end()) return std::unexpected(error_at(pos_ + 1, "trailing characters"));
  return {};
}

}  // namespace vakro::settings

namespace vakro::settings {

Result<std::vector<std::string>> read_text_list(TextReader& reader) {
  std::vector<std::string> texts;
  auto read = reader.read_list([&]() -> Result<void> {
    auto text = reader.read_text();
    if (!text) return std::unexpected(text.error());
    texts.push_back(std::move(*text));
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return texts;
}

Result<std::set<std::string>> read_text_set(TextReader& reader) {
  auto texts = read_text_list(reader);
  if (!texts) return std::unexpected(texts.error());
  return std::set<std::string>(texts->begin(), texts->end());
}

namespace {

template <typename Value, typename ReadValue>
Result<std::map<std::string, Value>> read_map_of(TextReader& reader, ReadValue read_value) {
  std::map<std::string, Value> map;
  std::string key;
  auto read = reader.read_map([&]() -> Result<void> { return json::assign(key, reader.read_text()); },
                              [&]() -> Result<void> { return json::assign(map[key], read_value()); });
  if (!read) return std::unexpected(read.error());
  return map;
}

}  // namespace

Result<std::map<std::string, std::string>> read_text_map(TextReader& reader) {
  return read_map_of<std::string>(reader, [&] { return reader.read_text(); });
}

Result<std::map<std::string, bool>> read_bool_map(TextReader& reader) {
  return read_map_of<bool>(reader, [&] { return reader.read_bool(); });
}

Result<std::optional<std::int64_t>> read_optional_i64(TextReader& reader) {
  std::int64_t value = 0;
  auto present = reader.read_optional([&] { return json::assign(value, reader.read_i64()); });
  if (!present) return std::unexpected(present.error());
  return *present ? std::optional<std::int64_t>{value} : std::nullopt;
}

}  // namespace vakro::settings
