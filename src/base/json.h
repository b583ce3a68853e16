#pragma once
// Strict JSON reading. A document is tokenised by RapidJSON's iterative SAX
// reader (no recursion, so deep nesting cannot overflow the stack) into a
// small tree of our own that keeps what typed decoding needs and a DOM would
// lose: every member of an object in order (repeated keys included), the
// exact text of every number, and the byte offsets of each value, so that
// errors can name the line and column where reading stopped.
//
// Positions follow one convention everywhere: an error carries the byte
// offset at which reading stopped; its line is 1 plus the line feeds before
// that offset and its column is the number of bytes between the start of
// that line and the offset.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vakro::json {

struct Error {
  std::string message;
  std::size_t offset = 0;
  std::size_t line = 0;  // 0 until located in the document's text
  std::size_t column = 0;

  // The message, followed by " at line L column C" when the line is known.
  std::string to_string() const;
};

template <typename T>
using Result = std::expected<T, Error>;

// Fills in the line and column of an error from the text it was read from.
Error locate(Error error, std::string_view text);

struct Member;

// A number as written: `integer` when it has no fraction and no exponent.
struct Number {
  std::string text;
  bool integer = false;
};

enum class Type : std::uint8_t { Null, Bool, Number, String, Array, Object };

class Value {
 public:
  using Array = std::vector<Value>;
  using Object = std::vector<Member>;

  Value() = default;
  template <typename T>
  Value(T data, std::size_t begin, std::size_t end) : data_(std::move(data)), begin_(begin), end_(end) {}

  Type type() const { return static_cast<Type>(data_.index()); }
  bool is_null() const { return type() == Type::Null; }

  bool as_bool() const { return std::get<bool>(data_); }
  const Number& as_number() const { return std::get<Number>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // Byte offsets of the value's first byte and just past its last byte.
  std::size_t begin() const { return begin_; }
  std::size_t end() const { return end_; }
  void set_end(std::size_t end) { end_ = end; }

 private:
  std::variant<std::monostate, bool, Number, std::string, Array, Object> data_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

struct Member {
  std::string key;
  std::size_t key_end = 0;  // where reading stands after the key: past its quote and the white space after it
  Value value;
};

// No document may nest deeper than this, whatever its options say: the tree
// is freed recursively.
inline constexpr std::size_t kMaxDepthCeiling = 1000;

struct ParseOptions {
  // Arrays and objects that may be nested, the outermost counted; one more
  // level is refused with "recursion limit exceeded".
  std::size_t max_depth = 127;
  // When set, a member of a top-level object whose key this refuses is only
  // checked for syntax: it stays in the tree with its key and a null value
  // (so a repeated key still shows), and nesting inside it is not limited.
  std::function<bool(std::string_view key)> build_top_level_member = nullptr;
};

// Parses one JSON document: UTF-8, nothing but white space (space, tab, line
// feed, carriage return) around the value, no byte order mark. Errors are
// located.
Result<Value> parse(std::string_view text, const ParseOptions& options = {});

}  // namespace vakro::json
