#pragma once
// Writing the compact settings text: records, lists, maps, optional values,
// texts, booleans, integers and variant names, without white space, in one
// pass. The records' encoders give the fields in their stored order. Main
// thread only (an instance is not shared).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vakro::settings {

// Records, lists, maps and optional values nested in each other, the
// outermost counted; writer and reader refuse one level more.
inline constexpr std::size_t kMaxNesting = 128;

// Appends `text` between double quotes with the escapes of the settings
// text: \0 \t \n \r \" \' \\, printable ASCII as itself, and \u{hex} for
// control, private-use, white-space, grapheme-extending, default-ignorable,
// format and unassigned characters and everything from U+3FFFE up. Other
// characters stay as they are. Ill-formed UTF-8 is written as U+FFFD.
void append_quoted_text(std::string& out, std::string_view text);

class TextWriter {
 public:
  // Every value call writes one value where the writer stands: after
  // field(), as an element of a list, or as a key or a value of a map
  // (keys and values alternate).
  void begin_record();
  void field(std::string_view name);
  void end_record();
  void begin_list();
  void end_list();
  void begin_map();
  void end_map();
  void none();
  void begin_some();
  void end_some();

  void text(std::string_view text);
  void boolean(bool value);
  void unsigned_integer(std::uint64_t value);
  void signed_integer(std::int64_t value);
  void variant(std::string_view name);

  // The text written, or the error of going deeper than kMaxNesting.
  [[nodiscard]] json::Result<std::string> finish() &&;

 private:
  enum class Kind : std::uint8_t { Record, List, Map, Some };
  struct Level {
    Kind kind;
    std::size_t items = 0;
  };

  void before_value();
  void open(Kind kind, std::string_view bracket);
  void close(std::string_view bracket);

  std::string out_;
  std::vector<Level> levels_;
  bool too_deep_ = false;
};

// An enumeration held as the position of its variant in `names`.
template <typename Enum, std::size_t N>
void write_enum(TextWriter& writer, const std::array<std::string_view, N>& names, Enum value) {
  writer.variant(names.at(static_cast<std::size_t>(value)));
}

// "None", or "Some(" value ")".
void write_optional_i64(TextWriter& writer, const std::optional<std::int64_t>& value);

// A list or set of texts, in the container's order.
template <typename Texts>
void write_texts(TextWriter& writer, const Texts& texts) {
  writer.begin_list();
  for (const auto& text : texts) writer.text(text);
  writer.end_list();
}

}  // namespace vakro::settings
