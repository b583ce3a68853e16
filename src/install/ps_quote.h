#pragma once
// Values put into PowerShell scripts, as single-quoted literals. PowerShell
// ends such a literal at "'" and at the typographic quotes U+2018 to U+201B
// alike, and reads any of them doubled as one: so every one of the five is
// doubled, and the literal is taken verbatim whatever the value holds. Pure
// functions, callable from any thread.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vakro::install {

[[nodiscard]] std::string ps_quote(std::string_view text);

// "Invalid <label> path" when the path is not valid UTF-8.
[[nodiscard]] std::expected<std::string, std::string> ps_quote_path(const std::filesystem::path& path,
                                                                    std::string_view label);

}  // namespace vakro::install
