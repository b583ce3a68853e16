/*
 * Parses JSON text into a tree of values that carry their byte ranges in the source, and reports a
 * failure as a message with line and column. RapidJSON's reader consumes a memory stream while
 * TreeBuilder receives its events, reads the same stream's position and keeps a stack of open
 * containers; each finished value goes to its parent or becomes the root. Errors come from the
 * builder's own checks or from the reader's codes, and both pass through locate.
 */
#include <algorithm>
#include <optional>

#include <fmt/format.h>
#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "base/json.h"
#include "base/unicode.h"

namespace vakro::json {
namespace {

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skip_space(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_json_space(text[pos])) ++pos;
  return pos;
}

// Builds our tree from the tokenizer's events. Every event arrives just after
// its token was consumed, so the stream's position is the token's end; a
// scalar's start is found by stepping over the white space and the one "," or
// ":" that can stand between the previous token and it.
class TreeBuilder {
 public:
  TreeBuilder(std::string_view text, const rapidjson::MemoryStream& stream, const ParseOptions& options)
      : text_(text), stream_(stream), options_(options) {}

  bool Null() { return add_scalar(std::monostate{}); }
  bool Bool(bool b) { return add_scalar(b); }
  bool RawNumber(const char* str, rapidjson::SizeType length, bool) {
    std::string_view raw(str, length);
    // The number stays as text, so no precision is lost here. The flag follows the spelling, not
    // the value: 100 counts as an integer, 1e2 and 1.0 do not.
    const bool integer = raw.find_first_of(".eE") == std::string_view::npos;
    return add_scalar(Number{std::string(raw), integer});
  }
  bool String(const char* str, rapidjson::SizeType length, bool) {
    std::string_view s(str, length);
    // Raw bytes are validated by the tokenizer; only an escaped lone low
    // surrogate can still produce ill-formed text here.
    if (!unicode::is_valid_utf8(s)) return fail("lone leading surrogate in hex escape", stream_.Tell());
    return add_scalar(std::string(s));
  }
  bool StartObject() { return open(Value::Object{}); }
  bool StartArray() { return open(Value::Array{}); }
  bool Key(const char* str, rapidjson::SizeType length, bool) {
    std::string_view key(str, length);
    if (!unicode::is_valid_utf8(key)) return fail("lone leading surrogate in hex escape", stream_.Tell());
    // Keys inside a skipped value are still checked for UTF-8 but must not touch the frame, which
    // holds the skipped member's own key.
    if (skipping_) return true;
    Frame& frame = frames_.back();
    frame.key.assign(key);
    last_end_ = stream_.Tell();
    // key_end is where the colon stands, not the closing quotation mark: in {"a" : 1} the stream
    // is at 4 after the key and key_end becomes 5.
    frame.key_end = skip_space(text_, last_end_);
    const auto& build = options_.build_top_level_member;
    // One open frame at a key means a member of the root object, so deeper keys are not offered to
    // the callback. Without a callback every member is built.
    skipping_ = frames_.size() == 1 && build && !build(key);
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  // Unused with raw numbers, but part of the handler concept.
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(std::int64_t) { return false; }
  bool Uint64(std::uint64_t) { return false; }
  bool Double(double) { return false; }

  const std::optional<Error>& error() const { return error_; }
  std::optional<Value>& root() { return root_; }

 private:
  struct Frame {
    Value container;
    std::string key;  // of the member whose value comes next
    std::size_t key_end = 0;
  };

  bool fail(std::string message, std::size_t offset) {
    // Returning false makes the reader stop with an error of its own; parse looks at error_ first,
    // so this message wins.
    error_ = Error{std::move(message), offset};
    return false;
  }

  // Must run before last_end_ moves on to the current token. In [1, 2] last_end_ is 2 after the
  // first element, and stepping over the comma and the space gives 4. The loop need not count
  // separators because the tokenizer has already checked their order.
  std::size_t value_start() const {
    std::size_t pos = last_end_;
    while (pos < text_.size() && (is_json_space(text_[pos]) || text_[pos] == ',' || text_[pos] == ':')) ++pos;
    return pos;
  }

  template <typename T>
  bool add_scalar(T data) {
    const std::size_t end = stream_.Tell();
    // At depth 0 the scalar is the whole skipped value; deeper down it is only a part and leaves
    // no trace.
    if (skipping_) return skip_depth_ == 0 ? end_skip(value_start(), end) : true;
    Value value(std::move(data), value_start(), end);
    last_end_ = end;
    return attach(std::move(value));
  }

  template <typename T>
  bool open(T container) {
    // The tokenizer reports a bracket before consuming it.
    const std::size_t begin = stream_.Tell();
    if (skipping_) {
      // Only the outermost bracket fixes the start. Skipped containers get no frame, so they do
      // not count towards the depth limit below.
      if (skip_depth_++ == 0) skip_begin_ = begin;
      return true;
    }
    // The new container counts itself: with a limit of 2, the third bracket of [[[ fails, at
    // offset 3.
    if (frames_.size() + 1 > std::min(options_.max_depth, kMaxDepthCeiling))
      return fail("recursion limit exceeded", begin + 1);
    frames_.push_back(Frame{Value(std::move(container), begin, begin + 1), {}, 0});
    last_end_ = begin + 1;
    return true;
  }

  // A closing bracket, too, is reported before it is consumed, hence the + 1. The frame is popped
  // before attach so that attach sees the parent, whose key has waited in its own frame while this
  // container was filled.
  bool close() {
    if (skipping_) return --skip_depth_ == 0 ? end_skip(skip_begin_, stream_.Tell() + 1) : true;
    Value value = std::move(frames_.back().container);
    frames_.pop_back();
    value.set_end(stream_.Tell() + 1);
    last_end_ = value.end();
    return attach(std::move(value));
  }

  // A skipped member's value ends: it enters the tree as a null.
  bool end_skip(std::size_t begin, std::size_t end) {
    skipping_ = false;
    last_end_ = end;
    return attach(Value(std::monostate{}, begin, end));
  }

  // With no open frame the value is the document's root. Members are appended without a lookup, so
  // a repeated key adds a second member.
  bool attach(Value value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return true;
    }
    Frame& frame = frames_.back();
    if (frame.container.type() == Type::Array) {
      frame.container.as_array().push_back(std::move(value));
    } else {
      frame.container.as_object().push_back(Member{std::move(frame.key), frame.key_end, std::move(value)});
    }
    return true;
  }

  std::string_view text_;
  const rapidjson::MemoryStream& stream_;
  const ParseOptions& options_;
  std::vector<Frame> frames_;
  std::size_t last_end_ = 0;
  // Inside the value of a top-level member that is not built: how many of
  // its arrays and objects are open, and where the outermost began.
  bool skipping_ = false;
  std::size_t skip_depth_ = 0;
  std::size_t skip_begin_ = 0;
  std::optional<Value> root_;
  std::optional<Error> error_;
};

// The last non-space byte before `offset`, or NUL.
char last_token(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  while (offset > 0 && is_json_space(text[offset - 1])) --offset;
  return offset > 0 ? text[offset - 1] : '\0';
}

std::string syntax_message(rapidjson::ParseErrorCode code, std::string_view text, std::size_t offset) {
  using namespace rapidjson;
  const bool at_end = offset >= text.size();
  // A closing bracket where a value or key was due means a trailing comma only if a comma precedes
  // it: [1, ] qualifies, while {"a":} falls through to "expected value".
  if ((code == kParseErrorValueInvalid || code == kParseErrorObjectMissName) && !at_end &&
      (text[offset] == ']' || text[offset] == '}') && last_token(text, offset) == ',') {
    return "trailing comma";
  }
  switch (code) {
    case kParseErrorDocumentEmpty:
      return "EOF while parsing a value";
    case kParseErrorValueInvalid:
      if (!at_end) return "expected value";
      return last_token(text, offset) == '[' ? "EOF while parsing a list" : "EOF while parsing a value";
    case kParseErrorObjectMissName:
      return at_end ? "EOF while parsing an object" : "key must be a string";
    case kParseErrorObjectMissColon:
      return at_end ? "EOF while parsing an object" : "expected `:`";
    case kParseErrorObjectMissCommaOrCurlyBracket:
      return at_end ? "EOF while parsing an object" : "expected `,` or `}`";
    case kParseErrorArrayMissCommaOrSquareBracket:
      return at_end ? "EOF while parsing a list" : "expected `,` or `]`";
    case kParseErrorStringUnicodeEscapeInvalidHex:
    case kParseErrorStringEscapeInvalid:
      if (!at_end && static_cast<unsigned char>(text[offset]) < 0x20) {
        return "control character (\\u0000-\\u001F) found while parsing a string";
      }
      return "invalid escape";
    case kParseErrorStringUnicodeSurrogateInvalid:
      return "lone leading surrogate in hex escape";
    case kParseErrorStringMissQuotationMark:
      return "EOF while parsing a string";
    case kParseErrorStringInvalidEncoding:
      if (!at_end && static_cast<unsigned char>(text[offset]) < 0x20) {
        return "control character (\\u0000-\\u001F) found while parsing a string";
      }
      return "invalid unicode code point";
    case kParseErrorNumberTooBig:
      return "number out of range";
    case kParseErrorNumberMissFraction:
    case kParseErrorNumberMissExponent:
      return "invalid number";
    default:
      return fmt::format("invalid JSON ({})", static_cast<int>(code));
  }
}

}  // namespace

std::string Error::to_string() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

Error locate(Error error, std::string_view text) {
  const std::size_t offset = std::min(error.offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t last_feed = before.rfind('\n');
  const std::size_t line_start = last_feed == std::string_view::npos ? 0 : last_feed + 1;
  error.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
  error.column = offset - line_start;
  return error;
}

Result<Value> parse(std::string_view text, const ParseOptions& options) {
  auto located = [&](std::string message, std::size_t offset) {
    return std::unexpected(locate(Error{std::move(message), offset}, text));
  };
  // A byte order mark is not white space: the document does not start with a value.
  if (text.starts_with("\xEF\xBB\xBF")) return located("expected value", 1);

  rapidjson::MemoryStream stream(text.data(), text.size());
  TreeBuilder builder(text, stream, options);
  rapidjson::Reader reader;
  // Iterative parsing keeps deep nesting off the call stack, and numbers arrive as text in
  // RawNumber.
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
                              rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
  const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
  if (builder.error()) return std::unexpected(locate(*builder.error(), text));
  if (result.IsError()) {
    const std::size_t offset = result.Offset();
    // The reader's offset is the index of the bad byte; adding 1 makes it the count locate
    // expects, held at the text's size when the input ended early.
    return located(syntax_message(result.Code(), text, offset), std::min(offset + 1, text.size()));
  }
  // The tokenizer stops after the value and reads a NUL byte as the end, so
  // what follows is checked here.
  const std::size_t rest = skip_space(text, stream.Tell());
  if (rest < text.size()) return located("trailing characters", rest + 1);
  if (!builder.root()) return located("EOF while parsing a value", text.size());
  return std::move(*builder.root());
}

}  // namespace vakro::json
