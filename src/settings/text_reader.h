#pragma once
// Reading the compact settings text, a hand-editable text. Between any two
// tokens the reader skips white space, line comments ("//") and block
// comments ("/*", "*/", nesting). Records may carry their type name before
// "(", fields come in any order, a comma after the last element of a record,
// list or map is accepted, and a field that the record does not know is
// skipped with its value, which must still be well-formed. Nesting is
// bounded (kMaxNesting), so no input can exhaust the stack.
//
// Every error carries a message and the line and column at which reading
// stopped, by the convention of base/json.h ("message at line L column C").
// Main thread only (an instance is not shared).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "settings/text_writer.h"

namespace vakro::settings {

using Error = json::Error;
template <typename T>
using Result = json::Result<T>;

// Reads one value where the reader stands; used for fields, list elements,
// map keys and values.
using ReadValue = std::function<Result<void>()>;

struct FieldReader {
  std::string_view name;
  bool required = false;  // missing at the closing bracket: "missing field"
  ReadValue read;
};

class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  // An optional type name, which must be `type_name`, then "(", the fields
  // and ")". Each known field is read by its reader; a field given twice
  // fails before its second value is read.
  [[nodiscard]] Result<void> read_record(std::string_view type_name, std::span<const FieldReader> fields);
  // "[", elements, "]".
  [[nodiscard]] Result<void> read_list(const ReadValue& read_element);
  // "{", entries of key ":" value, "}".
  [[nodiscard]] Result<void> read_map(const ReadValue& read_key, const ReadValue& read_value);
  // "None" gives false; "Some(" value ")" reads the value and gives true.
  [[nodiscard]] Result<bool> read_optional(const ReadValue& read_value);

  [[nodiscard]] Result<bool> read_bool();
  [[nodiscard]] Result<std::string> read_text();
  // Decimal digits, at most `max`; `type` names the range in errors ("u16").
  [[nodiscard]] Result<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view type);
  [[nodiscard]] Result<std::int64_t> read_i64();
  // The position in `names` of the variant name read; `enum_name` and the
  // names are listed in the error for any other name.
  [[nodiscard]] Result<std::size_t> read_variant(std::string_view enum_name,
                                                 std::span<const std::string_view> names);
  // Reads one well-formed value of any form and discards it.
  [[nodiscard]] Result<void> skip_value();

  // Nothing but white space and comments may remain.
  [[nodiscard]] Result<void> finish();

  // The last text value exactly as it stands in the input, quotes included.
  std::string_view last_text_token() const { return text_.substr(token_start_, token_end_ - token_start_); }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  bool take(char c);
  Result<void> skip_blank();
  Result<void> skip_block_comment();
  Result<void> expect(char c);
  std::string_view identifier();

  Error error_at(std::size_t offset, std::string message) const;
  // "expected <what>", positioned at the character found (or the end).
  Error unexpected(std::string_view what) const;

  Result<void> enter();
  void leave() { --depth_; }
  // Elements up to `close`: a comma between two, one after the last allowed.
  Result<void> read_elements(char close, const ReadValue& read_element);

  Result<void> read_escape(std::string& out);
  Result<void> read_byte_escapes(std::string& out);
  Result<std::uint32_t> read_hex(std::size_t min_digits, std::size_t max_digits);
  Result<std::uint64_t> read_digits(std::uint64_t max, std::string_view type);
  Result<void> skip_number();
  Result<void> skip_parenthesised();
  Result<void> skip_element_of_parentheses();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  std::size_t token_start_ = 0;
  std::size_t token_end_ = 0;
};

// The value forms the records share.
[[nodiscard]] Result<std::vector<std::string>> read_text_list(TextReader& reader);  // order and repeats kept
[[nodiscard]] Result<std::set<std::string>> read_text_set(TextReader& reader);  // a list; repeats kept once
// A repeated key takes its later value.
[[nodiscard]] Result<std::map<std::string, std::string>> read_text_map(TextReader& reader);
[[nodiscard]] Result<std::map<std::string, bool>> read_bool_map(TextReader& reader);
[[nodiscard]] Result<std::optional<std::int64_t>> read_optional_i64(TextReader& reader);

// An enumeration held as the position of its variant in `names`.
template <typename Enum, std::size_t N>
[[nodiscard]] Result<Enum> read_enum(TextReader& reader, std::string_view enum_name,
                                     const std::array<std::string_view, N>& names) {
  auto index = reader.read_variant(enum_name, names);
  if (!index) return std::unexpected(index.error());
  return static_cast<Enum>(*index);
}

}  // namespace vakro::settings
