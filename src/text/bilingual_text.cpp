/*
 * Extracts one language's text from bilingual material in three shapes: slash-separated lines,
 * JSON objects keyed by language code, and English and Arabic pairs. Line text goes through
 * split_lines, then pick_in_line for each line, and is joined again. Pairs take the same path
 * after one member is chosen, so a member that itself holds both languages is still cut down to
 * one.
 */
#include "text/bilingual_text.h"

#include <array>

#include "base/json.h"
#include "base/unicode.h"
#include "text/language.h"

namespace vakro::text {
namespace {

bool arabic_interface() {
  return current_language().code == "ar";
}

std::string join_lines(std::span<const std::string> lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string pick_in_line(std::string_view line, std::string_view language_code) {
  std::size_t arabic = std::string_view::npos;
  for (std::size_t at = 0; at < line.size();) {
    // Decoding advances the position, so the offset of the character's first byte is kept for the
    // separator search.
    const std::size_t start = at;
    const char32_t c = unicode::next_code_point(line, at);
    if (c >= 0x0600 && c <= 0x06FF) {
      arabic = start;
      break;
    }
  }
  if (arabic == std::string_view::npos) return std::string(line);
  // The separator must end before the Arabic begins.
  constexpr std::string_view kSeparator = " / ";
  // Guards the unsigned subtraction below, which would wrap when the Arabic starts in the first
  // three bytes.
  if (arabic < kSeparator.size()) return std::string(line);
  // Finds the last separator that ends at or before the Arabic. In "Open / " followed by Arabic,
  // the Arabic starts at 7 and the search at 4, where the separator is; the halves are bytes 0 to
  // 3 and 7 onwards.
  const std::size_t separator = line.rfind(kSeparator, arabic - kSeparator.size());
  if (separator == std::string_view::npos) return std::string(line);
  const std::string_view half =
      language_code == "ar" ? line.substr(separator + kSeparator.size()) : line.substr(0, separator);
  return std::string(unicode::trim_white_space(half));
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Only a carriage return before a line feed is dropped; one at the very end of the text stays.
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string pick_language_half(std::string_view text, std::string_view language_code) {
  std::vector<std::string> picked;
  for (const std::string_view line : split_lines(text)) picked.push_back(pick_in_line(line, language_code));
  return join_lines(picked);
}

std::string localized_json_text(std::string_view text) {
  const auto document = json::parse(text);
  if (!document || document->type() != json::Type::Object) return std::string(text);
  const json::Value::Object& members = document->as_object();
  // With German in force the order is "de", "en", "ar". A repeated key, as when English is
  // current, only repeats a failed lookup.
  const std::array<std::string_view, 3> keys{current_language().code, "en", "ar"};
  for (const std::string_view key : keys) {
    // A key given twice means its last value, as a map would hold it.
    const json::Value* value = nullptr;
    for (const json::Member& member : members) {
      if (member.key == key) value = &member.value;
    }
    // A blank string or a value of another type counts as missing, so the next language gets its
    // turn.
    if (value != nullptr && value->type() == json::Type::String &&
        !unicode::trim_white_space(value->as_string()).empty()) {
      return value->as_string();
    }
  }
  return {};
}

std::string localized_strings(std::span<const model::Localized> texts) {
  const bool arabic = arabic_interface();
  const std::string_view code = current_language().code;
  std::vector<std::string> picked;
  picked.reserve(texts.size());
  for (const model::Localized& text : texts)
    picked.push_back(pick_language_half(arabic ? text.ar : text.en, code));
  return join_lines(picked);
}

}  // namespace vakro::text
