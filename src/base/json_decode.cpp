/*
 * Decodes parsed JSON values into typed results and words the errors that arise on the way. The
 * readers check the value's type first and hand a mismatch to invalid_type, which describes the
 * value found and takes its position from error_offset. read_record drives a table of fields whose
 * own readers do the storing, so one routine serves both the object and the array form. Errors
 * made here carry only a byte offset; line and column stay 0 until the error is located in the
 * text.
 */
#include "base/json_decode.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "base/debug_quote.h"

namespace vakro::json {
namespace {

// Shortest round-trip digits, padded with zeros into plain notation and
// always with a decimal point ("1.0", "18446744073709552000.0", "0.0000001").
std::string float_text(double value) {
  // strtod gives an infinity for a text beyond the range of double, and the digit handling below
  // needs a finite value.
  if (!std::isfinite(value)) return value != value ? "NaN" : (value < 0 ? "-inf" : "inf");
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view sci(buffer, ec == std::errc() ? end : buffer);
  const std::size_t e = sci.find('e');
  if (e == std::string_view::npos) return std::string(sci);
  const bool negative = sci.starts_with('-');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // from_chars accepts a leading "-" but not a "+", so a plus sign is stepped over and a minus
  // sign is kept.
  int exponent = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  // The decimal point stands after this many digits.
  const long point = 1L + exponent;
  std::string text = negative ? "-" : "";
  // 1.5e-07 has digits "15" and point -6, giving "0.00000015"; 1.25e+01 has digits "125" and point
  // 2, giving "12.5". When the point lies at or past the last digit, zeros fill the gap: 1e+02
  // gives "100.0".
  if (point <= 0) {
    text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    text += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    text += digits.substr(0, static_cast<std::size_t>(point)) + "." +
            digits.substr(static_cast<std::size_t>(point));
  }
  return text;
}

// True only when the whole text is one integer that fits T; a leftover character or an overflow
// gives false.
template <typename T>
bool parse_integer(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// An integer number that fits neither 64-bit type is read as a float, the
// way a double-based reader sees it.
std::string describe_number(const Number& number) {
  if (number.integer) {
    std::int64_t i = 0;
    std::uint64_t u = 0;
    if (parse_integer(number.text, u) || parse_integer(number.text, i))
      return fmt::format("integer `{}`", number.text);
  }
  return fmt::format("floating point `{}`", float_text(std::strtod(number.text.c_str(), nullptr)));
}

// A fraction, an exponent or an integer beyond 64 bits is an invalid type; an integer that fits 64
// bits but not T is an invalid value. For i32, 1.0 fails the first way and 3000000000 the second.
template <typename T>
Result<T> read_integer(const Value& value, std::string_view expected) {
  if (value.type() != Type::Number) return std::unexpected(invalid_type(value, expected));
  const Number& number = value.as_number();
  std::int64_t wide_signed = 0;
  std::uint64_t wide_unsigned = 0;
  const bool is_unsigned = number.integer && parse_integer(number.text, wide_unsigned);
  // Tried only after the unsigned parse fails, so a true is_signed means the text has a minus
  // sign. That is why the branch for it needs to compare with the minimum of T alone.
  const bool is_signed = number.integer && !is_unsigned && parse_integer(number.text, wide_signed);
  if (!is_unsigned && !is_signed) return std::unexpected(invalid_type(value, expected));
  if (is_unsigned && wide_unsigned <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
    return static_cast<T>(wide_unsigned);
  }
  // For an unsigned T a negative number skips this branch and ends as an invalid value.
  if (is_signed && std::numeric_limits<T>::is_signed &&
      wide_signed >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
    return static_cast<T>(wide_signed);
  }
  return std::unexpected(invalid_value(value, expected));
}

Error positioned(std::string message, const Value& value) {
  return Error{std::move(message), error_offset(value)};
}

}  // namespace

std::string describe(const Value& value) {
  switch (value.type()) {
    case Type::Null:
      return "null";
    case Type::Bool:
      return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case Type::Number:
      return describe_number(value.as_number());
    case Type::String:
      return "string " + debug_quoted(value.as_string());
    case Type::Array:
      return "sequence";
    case Type::Object:
      return "map";
  }
  return "value";
}

std::size_t error_offset(const Value& value) {
  return value.type() == Type::Array || value.type() == Type::Object ? value.begin() : value.end();
}

Error invalid_type(const Value& value, std::string_view expected) {
  return positioned(fmt::format("invalid type: {}, expected {}", describe(value), expected), value);
}

Error invalid_value(const Value& value, std::string_view expected) {
  return positioned(fmt::format("invalid value: {}, expected {}", describe(value), expected), value);
}

// `name` is the text shown, while `value` supplies only the position of the error.
Error unknown_variant(const Value& value, std::string_view name, std::span<const std::string_view> variants) {
  std::string expected;
  if (variants.empty()) {
    expected = "there are no variants";
  } else if (variants.size() == 1) {
    expected = fmt::format("expected `{}`", variants[0]);
  } else {
    expected = "expected one of ";
    for (std::size_t i = 0; i < variants.size(); ++i) {
      expected += fmt::format("{}`{}`", i == 0 ? "" : ", ", variants[i]);
    }
  }
  return positioned(fmt::format("unknown variant `{}`, {}", name, expected), value);
}

Result<std::string> read_string(const Value& value) {
  if (value.type() != Type::String) return std::unexpected(invalid_type(value, "a string"));
  return value.as_string();
}

Result<bool> read_bool(const Value& value) {
  if (value.type() != Type::Bool) return std::unexpected(invalid_type(value, "a boolean"));
  return value.as_bool();
}

Result<std::int32_t> read_i32(const Value& value) {
  return read_integer<std::int32_t>(value, "i32");
}
Result<std::uint32_t> read_u32(const Value& value) {
  return read_integer<std::uint32_t>(value, "u32");
}
Result<std::int64_t> read_i64(const Value& value) {
  return read_integer<std::int64_t>(value, "i64");
}
Result<std::uint64_t> read_u64(const Value& value) {
  return read_integer<std::uint64_t>(value, "u64");
}

// Stops at the first member whose visit fails and passes that error on unchanged; members visited
// before it are not undone.
Result<void> read_map(const Value& value,
                      const std::function<Result<void>(const std::string&, const Value&)>& visit) {
  if (value.type() != Type::Object) return std::unexpected(invalid_type(value, "a map"));
  for (const Member& member : value.as_object()) {
    if (auto result = visit(member.key, member.value); !result) return result;
  }
  return {};
}

// Field readers run as their values are met, so on an error the fields read earlier may already be
// stored in the caller's record. Callers should use the record only on success.
Result<void> read_record(const Value& value, const RecordShape& shape, std::span<const Field> fields) {
  if (value.type() == Type::Object) {
    std::vector<bool> seen(fields.size(), false);
    for (const Member& member : value.as_object()) {
      std::size_t index = 0;
      while (index < fields.size() && fields[index].key != member.key) ++index;
      // An unknown key that is allowed is skipped without reading its value, and its repeats are
      // not noticed either, since only known fields have a slot in `seen`.
      if (index == fields.size()) {
        if (!shape.deny_unknown_fields) continue;
        std::string expected;
        for (std::size_t i = 0; i < fields.size(); ++i)
          expected += fmt::format("{}`{}`", i == 0 ? "" : ", ", fields[i].key);
        return std::unexpected(Error{fields.empty()
                                         ? fmt::format("unknown field `{}`, there are no fields", member.key)
                                         : fmt::format("unknown field `{}`, expected {}{}", member.key,
                                                       fields.size() == 1 ? "" : "one of ", expected),
                                     member.key_end});
      }
      // Checked before the reader runs, so a second value never overwrites the first.
      if (seen[index])
        return std::unexpected(Error{fmt::format("duplicate field `{}`", member.key), member.key_end});
      seen[index] = true;
      if (auto result = fields[index].read(member.value); !result) return result;
    }
    // Runs after all members, so an unknown, repeated or unreadable member is reported ahead of a
    // missing one. Among several missing fields the first in field order is named.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!seen[i] && fields[i].presence == Presence::Required) {
        return std::unexpected(Error{fmt::format("missing field `{}`", fields[i].key), value.end()});
      }
    }
    return {};
  }
  // In the array form position alone picks the field and keys play no part. Elements are read
  // before a shortage is noticed, so a bad early element is reported rather than the length.
  if (value.type() == Type::Array) {
    const Value::Array& items = value.as_array();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < items.size()) {
        if (auto result = fields[i].read(items[i]); !result) return result;
      } else if (fields[i].presence != Presence::Defaulted) {
        // With two fields, an array of one element passes if the second field is Defaulted; if it
        // is Optional or Required the length is invalid.
        return std::unexpected(
            Error{fmt::format("invalid length {}, expected {} with {} element{}", items.size(), shape.name,
                              fields.size(), fields.size() == 1 ? "" : "s"),
                  value.end()});
      }
    }
    if (items.size() > fields.size()) {
      // The position is one past the first byte of the first surplus element: for "[1,2,3]" and
      // two fields that element begins at offset 5, so the error stands at 6.
      return std::unexpected(Error{"trailing characters", items[fields.size()].begin() + 1});
    }
    return {};
  }
  return std::unexpected(invalid_type(value, shape.name));
}

}  // namespace vakro::json
