#pragma once
// Typed decoding of parsed JSON under the record rules the stored formats
// share: keys matched with case in any order, a record given as an object or
// as an array of its field values in field order, a repeated key refused,
// null not the same as missing, integers exact and within their range.
//
// Error texts are the ones the stored-record formats prescribe ("missing
// field `x`", "duplicate field `x`", "invalid type: null, expected a string",
// "invalid length 3, expected struct Record with 6 elements", ...), each
// positioned where reading stopped (see json.h).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"

namespace vakro::json {

// How a value shows in "invalid type" messages: "integer `5`", "floating
// point `1.5`", "string \"x\"", "boolean `true`", "null", "sequence", "map".
std::string describe(const Value& value);

// Where reading stands after failing on `value`: past a scalar, at the
// bracket of an array or object.
std::size_t error_offset(const Value& value);

Error invalid_type(const Value& value, std::string_view expected);
Error invalid_value(const Value& value, std::string_view expected);
// "unknown variant `x`, expected one of `A`, `B`" (or "expected `A`" for one).
Error unknown_variant(const Value& value, std::string_view name, std::span<const std::string_view> variants);

// Value readers; the expectation each names is in quotes.
Result<std::string> read_string(const Value& value);  // "a string"
Result<bool> read_bool(const Value& value);           // "a boolean"
Result<std::int32_t> read_i32(const Value& value);    // "i32"
Result<std::uint32_t> read_u32(const Value& value);   // "u32"
Result<std::int64_t> read_i64(const Value& value);    // "i64"
Result<std::uint64_t> read_u64(const Value& value);   // "u64"

// Null gives none; anything else goes to `read`.
template <typename Read>
auto read_optional(const Value& value, Read read)
    -> Result<std::optional<typename decltype(read(value))::value_type>> {
  using T = typename decltype(read(value))::value_type;
  if (value.is_null()) return std::optional<T>{};
  auto result = read(value);
  if (!result) return std::unexpected(std::move(result.error()));
  return std::optional<T>{std::move(*result)};
}

// An array ("a sequence") of values each read by `read`.
template <typename Read>
auto read_list(const Value& value, Read read)
    -> Result<std::vector<typename decltype(read(value))::value_type>> {
  using T = typename decltype(read(value))::value_type;
  if (value.type() != Type::Array) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<T> items;
  items.reserve(value.as_array().size());
  for (const Value& item : value.as_array()) {
    auto result = read(item);
    if (!result) return std::unexpected(std::move(result.error()));
    items.push_back(std::move(*result));
  }
  return items;
}

// Calls `visit(key, value)` for each member of an object ("a map") in
// document order; a repeated key is visited again, so a map keeps the later value.
Result<void> read_map(const Value& value,
                      const std::function<Result<void>(const std::string&, const Value&)>& visit);

// An object ("a map") whose values are each read by `read`; a repeated key
// keeps its later value.
template <typename Read>
auto read_keyed_map(const Value& value, Read read)
    -> Result<std::map<std::string, typename decltype(read(value))::value_type>> {
  std::map<std::string, typename decltype(read(value))::value_type> map;
  auto visited = read_map(value, [&](const std::string& key, const Value& item) -> Result<void> {
    auto result = read(item);
    if (!result) return std::unexpected(std::move(result.error()));
    map.insert_or_assign(key, std::move(*result));
    return {};
  });
  if (!visited) return std::unexpected(std::move(visited.error()));
  return map;
}

enum class Presence : std::uint8_t {
  Required,   // missing key: "missing field"; missing array element: "invalid length"
  Optional,   // missing key: the field keeps its default; missing array element: "invalid length"
  Defaulted,  // missing key or array element: the field keeps its default
};

struct Field {
  std::string_view key;
  Presence presence;
  std::function<Result<void>(const Value&)> read;
};

// Reads `value` into a record through its fields: `read` of each field found
// is called once, in document order.
struct RecordShape {
  std::string_view name;  // as the messages name it: "struct Record"
  bool deny_unknown_fields = false;
};

Result<void> read_record(const Value& value, const RecordShape& shape, std::span<const Field> fields);

// Reads `value` through `fields`, which fill `out`, and gives `out` back.
template <typename T>
Result<T> read_record_into(const Value& value, const RecordShape& shape, std::span<const Field> fields,
                           T& out) {
  if (auto read = read_record(value, shape, fields); !read) return std::unexpected(std::move(read.error()));
  return std::move(out);
}

// Stores a reader's result in `out`, for field readers.
template <typename T, typename U>
Result<void> assign(T& out, Result<U> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  out = std::move(*result);
  return {};
}

// A field reader that stores what `read` gives in `out`:
// {"id", Presence::Required, into(out.id, read_string)}.
template <typename T, typename Read>
auto into(T& out, Read read) {
  return [&out, read](const Value& value) { return assign(out, read(value)); };
}

// Parses `text` and decodes its root with `decode` (Value -> Result<T>); any
// error comes back located.
template <typename Decode>
auto read_document(std::string_view text, Decode decode, const ParseOptions& options = {})
    -> decltype(decode(std::declval<const Value&>())) {
  auto root = parse(text, options);
  if (!root) return std::unexpected(std::move(root.error()));
  auto result = decode(*root);
  if (!result) return std::unexpected(locate(std::move(result.error()), text));
  return result;
}

}  // namespace vakro::json
