#pragma once
// Windows command lines. A Windows program receives one text, not a list:
// the caller quotes each argument into it and the program splits it again,
// most with the rules of CommandLineToArgvW. The process layer composes
// every child's line with `quote_windows_argument` and splits it with
// `split_windows_command_line`, the one splitter, which the stand-in programs
// use too, so a quoting fault shows as a wrong argument. Pure functions,
// callable from any thread.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vakro::platform {

// The standard quoting: an argument that is empty or holds a space or a tab
// is enclosed in double quotes; a double quote is written as a backslash and
// the quote, and the backslashes before a double quote (or before the
// closing quote) are doubled.
[[nodiscard]] std::string quote_windows_argument(std::string_view argument);

// The program enclosed in double quotes, each argument quoted as above, then
// `raw` unchanged, separated by single spaces (no space for an empty `raw`).
[[nodiscard]] std::string compose_windows_command_line(std::string_view program,
                                                       std::span<const std::string> arguments,
                                                       std::string_view raw = {});

// CommandLineToArgvW's rules. The program name ends at the next double quote
// when it begins with one, else at the first space or tab, and takes no
// escapes. After it, spaces and tabs outside quotes separate arguments; 2n
// backslashes before a double quote give n backslashes and the quote opens
// or closes a quoted part, 2n+1 give n backslashes and a literal quote;
// other backslashes are literal; inside a quoted part two double quotes give
// one literal quote and end the quoted part.
[[nodiscard]] std::vector<std::string> split_windows_command_line(std::string_view line);

}  // namespace vakro::platform
