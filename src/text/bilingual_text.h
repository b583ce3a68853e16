#pragma once
// The half of a bilingual text that belongs to the interface language: a
// JSON object of texts per language, a list of English and Arabic pairs,
// and the native subsystems' lines of English, " / " and Arabic. Pure apart
// from reading the current interface language; any thread.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/localized.h"

namespace vakro::text {

// Lines split at U+000A, a U+000D before it dropped; a final U+000A makes
// no empty last line.
[[nodiscard]] std::vector<std::string_view> split_lines(std::string_view text);

// Each line that holds Arabic after a " / " keeps the half of `language_code`
// ("ar": after the last such separator before the Arabic, else before it),
// trimmed of white space; lines come back joined by U+000A.
[[nodiscard]] std::string pick_language_half(std::string_view text, std::string_view language_code);

// A JSON object's text for the interface language, else "en", else "ar",
// the first that is a string with more than white space; "" when none is.
// Text that is not a JSON object comes back unchanged.
[[nodiscard]] std::string localized_json_text(std::string_view text);

// Each pair's half for the interface language, joined by U+000A.
[[nodiscard]] std::string localized_strings(std::span<const model::Localized> texts);

}  // namespace vakro::text
