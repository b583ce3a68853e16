#pragma once
// Looking texts up in the interface language. Sources are the English texts;
// a missing translation shows the source. Borrowed results live as long as
// the process. Any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "text/language.h"

namespace vakro::text {

using Placeholder = std::pair<std::string_view, std::string_view>;

// The plain translation, or none; none until the catalogue is built (tr and
// tr_in build it).
[[nodiscard]] std::optional<std::string_view> catalog_lookup(const Language& language,
                                                             std::string_view source);
[[nodiscard]] std::string_view tr(std::string_view source);
[[nodiscard]] std::string_view tr_in(const Language& language, std::string_view source);
// The translation under a context ("month", "column", a product id), else
// the plain translation, else the source.
[[nodiscard]] std::string_view catalog_lookup_in_context(const Language& language, std::string_view context,
                                                         std::string_view source);
// The form of `count` for the key "singular|plural", {n} filled; without a
// catalogue form, the English singular (count 1) or plural.
[[nodiscard]] std::string tr_plural(const Language& language, std::uint64_t count, std::string_view singular,
                                    std::string_view plural);
// A message composed at run time (a job's outcome) in the current language.
[[nodiscard]] std::string tr_message(std::string_view message);
[[nodiscard]] std::string match_msg_templates(const Language& language, std::string_view message);
// Every "{name}" of the template becomes the value of the first pair of that
// name, in one pass: inserted values are never read again.
[[nodiscard]] std::string fill_placeholders(std::string_view text, std::span<const Placeholder> pairs);
[[nodiscard]] inline std::string fill_placeholders(std::string_view text,
                                                   std::initializer_list<Placeholder> pairs) {
  return fill_placeholders(text, std::span<const Placeholder>(pairs.begin(), pairs.size()));
}

}  // namespace vakro::text
