#pragma once
// How the powershell.exe stand-in reads the scripts it knows: line by line
// against their fixed text, with the values read back out of their
// single-quoted literals by PowerShell's rules: "'" and the typographic
// quotes U+2018 to U+201B all end a literal, and two of them in a row stand
// for the second one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vakro::standins {

// In a pattern: a single-quoted literal, and a decimal number.
inline constexpr char kLiteralHole = '\x01';
inline constexpr char kNumberHole = '\x02';

// Reads the literal that starts `text` (at one of the five quotes): its
// value and the bytes it took; none when it is not closed.
[[nodiscard]] std::optional<std::pair<std::string, std::size_t>> read_single_quoted(std::string_view text);

// The values of the holes when `text` is `pattern` with each hole filled.
[[nodiscard]] std::optional<std::vector<std::string>> match_line(std::string_view text,
                                                                 std::string_view pattern);

// The script's lines: split at line feeds, a carriage return before one
// dropped, and a last empty line left out.
[[nodiscard]] std::vector<std::string> script_lines(std::string_view script);

// The values when the script's lines are the pattern's lines, one for one.
[[nodiscard]] std::optional<std::vector<std::string>> match_script(
    std::string_view script, const std::vector<std::string_view>& pattern);

// The package path of the launcher's package-identity script, and the
// product code of its assignment script (install/msi_identity_script.h).
[[nodiscard]] std::optional<std::string> read_identity_script(std::string_view script);
[[nodiscard]] std::optional<std::string> read_assignment_script(std::string_view script);

}  // namespace vakro::standins
