#pragma once
// Writing JSON with the key order the caller gives. Strings escape only the
// quotation mark, the reverse solidus and control characters (\b \t \n \f \r,
// the rest as lower-case \u00xx); "/", DEL and all non-ASCII bytes are copied
// unchanged. The pretty style indents by two spaces, writes ": " after keys,
// "{}" and "[]" for empty containers and no line break after the last bracket.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vakro::json {

enum class Style : std::uint8_t { Compact, Pretty };

// Appends `text` as a quoted JSON string. `text` must be UTF-8.
void append_quoted(std::string& out, std::string_view text);

class Writer {
 public:
  explicit Writer(Style style = Style::Compact);

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  // The key of the next value, inside an object.
  Writer& key(std::string_view key);

  Writer& string(std::string_view text);
  Writer& integer(std::int64_t value);
  Writer& unsigned_integer(std::uint64_t value);
  Writer& boolean(bool value);
  Writer& null();
  Writer& optional_string(const std::optional<std::string>& text);
  // A value already written as compact JSON.
  Writer& raw(std::string_view json);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  Writer& open(char bracket);
  Writer& close(char bracket);
  void new_line(std::size_t depth);

  struct Level {
    bool has_items = false;
  };
  Style style_;
  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

}  // namespace vakro::json
