/*
 * Compares a script line by line with a fixed pattern and returns the values that stood in the
 * pattern's holes. match_script splits the script and gives each line to match_line, which calls
 * read_single_quoted at a literal hole; value_of then narrows the result to one value for the two
 * public readers. Nothing is kept between calls, and a mismatch anywhere yields no values at all.
 */
#include "powershell_script.h"

#include <span>

#include "base/ascii.h"
#include "base/unicode.h"
#include "install/msi_identity_script.h"

namespace vakro::standins {
namespace {

// The install patterns are matched as they are. With a different mark their holes would be
// compared as plain text and the scripts refused.
static_assert(kLiteralHole == install::kScriptValueHole);

bool is_single_quote(char32_t c) {
  return c == U'\'' || (c >= U'\u2018' && c <= U'\u201B');
}

// The one value of a script with one hole.
std::optional<std::string> value_of(std::string_view script, std::span<const std::string_view> lines) {
  auto values = match_script(script, std::vector<std::string_view>(lines.begin(), lines.end()));
  // A pattern with no hole or with several gives nothing, even if the script matches it.
  if (!values || values->size() != 1) return std::nullopt;
  return std::move(values->front());
}

}  // namespace

std::optional<std::pair<std::string, std::size_t>> read_single_quoted(std::string_view text) {
  std::size_t at = 0;
  if (text.empty() || !is_single_quote(unicode::next_code_point(text, at))) return std::nullopt;
  std::string value;
  while (at < text.size()) {
    const std::size_t start = at;
    const char32_t c = unicode::next_code_point(text, at);
    if (is_single_quote(c)) {
      std::size_t after = at;
      if (after < text.size()) {
        const std::size_t second = after;
        if (is_single_quote(unicode::next_code_point(text, after))) {
          // The quote that is kept is the second of the pair, which need not be the same character
          // as the first. For 'it''s' the value is it's and 7 bytes are taken.
          value += text.substr(second, after - second);
          at = after;
          continue;
        }
      }
      return std::pair{std::move(value), at};
    }
    value += text.substr(start, at - start);
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> match_line(std::string_view text, std::string_view pattern) {
  std::vector<std::string> values;
  std::size_t at = 0;
  for (const char expected : pattern) {
    if (expected == kLiteralHole) {
      auto literal = read_single_quoted(text.substr(at));
      if (!literal) return std::nullopt;
      values.push_back(std::move(literal->first));
      at += literal->second;
    } else if (expected == kNumberHole) {
      const std::size_t start = at;
      while (at < text.size() && is_ascii_digit(text[at])) ++at;
      // At least one digit is required, and ten are enough for 4294967295.
      if (start == at || at - start > 10) return std::nullopt;
      values.emplace_back(text.substr(start, at - start));
    } else {
      if (at >= text.size() || text[at] != expected) return std::nullopt;
      ++at;
    }
  }
  // Text left over after the pattern is a mismatch, so nothing can follow the known line.
  if (at != text.size()) return std::nullopt;
  return values;
}

std::vector<std::string> script_lines(std::string_view script) {
  std::vector<std::string> lines;
  // "a\r\nb\n" gives "a" and "b": after the last line feed nothing is left and the loop ends.
  while (!script.empty()) {
    const std::size_t end = script.find('\n');
    std::string line(script.substr(0, end));
    if (end != std::string_view::npos && line.ends_with('\r')) line.pop_back();
    lines.push_back(std::move(line));
    script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);
  }
  return lines;
}

std::optional<std::vector<std::string>> match_script(std::string_view script,
                                                     const std::vector<std::string_view>& pattern) {
  const std::vector<std::string> lines = script_lines(script);
  if (lines.size() != pattern.size()) return std::nullopt;
  std::vector<std::string> values;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    auto found = match_line(lines[index], pattern[index]);
    if (!found) return std::nullopt;
    values.insert(values.end(), found->begin(), found->end());
  }
  return values;
}

std::optional<std::string> read_identity_script(std::string_view script) {
  return value_of(script, install::kIdentityScriptLines);
}

std::optional<std::string> read_assignment_script(std::string_view script) {
  return value_of(script, install::kAssignmentScriptLines);
}

}  // namespace vakro::standins
