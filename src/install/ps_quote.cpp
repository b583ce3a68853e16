/*
 * Turns UTF-8 text into a single-quoted PowerShell string, where nothing is expanded and only
 * quote characters need doubling.
 */
#include "install/ps_quote.h"

#include <fmt/format.h>

#include "base/unicode.h"

namespace vakro::install {
namespace {

// PowerShell also treats the curly quotes U+2018 to U+201B as single quotes, so they could end the
// string too.
bool is_single_quote(char32_t c) {
  return c == U'\'' || (c >= U'\u2018' && c <= U'\u201B');
}

}  // namespace

std::string ps_quote(std::string_view text) {
  std::string out = "'";
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const char32_t c = unicode::next_code_point(text, at);
    const std::string_view character = text.substr(start, at - start);
    out += character;
    // The same character is repeated: it's becomes 'it''s'.
    if (is_single_quote(c)) out += character;
  }
  out += '\'';
  return out;
}

std::expected<std::string, std::string> ps_quote_path(const std::filesystem::path& path,
                                                      std::string_view label) {
  if (!unicode::is_valid_utf8(path.native())) return std::unexpected(fmt::format("Invalid {} path", label));
  return ps_quote(path.native());
}

}  // namespace vakro::install
