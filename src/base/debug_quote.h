#pragma once
// Texts quoted for messages and logs the way a debugger shows them: in
// double quotes, with quotes, backslashes and control characters escaped, so
// a text with a line break or a tab stays one readable token.
#include <string>
#include <string_view>

namespace vakro {

// "\"", "\\", "\n", "\r", "\t", "\0"; other controls as "\u{1b}".
[[nodiscard]] std::string debug_quoted(std::string_view text);

}  // namespace vakro
