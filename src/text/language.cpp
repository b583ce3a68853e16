/*
 * Keeps the static table of interface languages, the index of the current one and the cached
 * result of detection. Detection collects locale names from the environment, matches each against
 * the table and keeps the first row found. It does not change the current language; the caller
 * must pass the row to set_language. Catalogue text is attached when the table is built, but
 * parsed only when catalog_of first needs it.
 */
#include "text/language.h"

#include <array>
#include <atomic>
#include <cstdlib>

#include "base/ascii.h"
#include "base/split.h"
#include "base/unicode.h"
#include "text_catalogs.h"

namespace vakro::text {
namespace {

std::string_view embedded_catalog(std::string_view file) {
  const auto bytes = catalogs::find(file);
  // A file that is not embedded gives empty text, which catalog_of turns into an empty catalogue.
  return bytes ? as_text(*bytes) : std::string_view{};
}

using Table = std::array<Language, kLanguageCount>;

Language row(std::string_view code, std::string_view native_name, std::string_view english_name,
             std::string_view file, PluralRule rule, CjkScript cjk, std::size_t forms) {
  // The three empty initialisers are the catalogue, the once flag and the parsed flag. A row can
  // be neither copied nor moved because of the last two, so it is built in place, and the values
  // must follow the field order of Language.
  return {{},
          {},
          {},
          code,
          native_name,
          english_name,
          file.empty() ? std::string_view{} : embedded_catalog(file),
          rule,
          cjk,
          forms};
}

const Table& table() {
  using enum PluralRule;
  // Built once, on first use, so pointers to rows stay valid while the program runs. English must
  // stay first, since index 0 is the fallback. The last number in a row must cover what
  // plural_form can return for its rule: Arabic yields 0 to 5, hence 6.
  static const Table rows{{
      row("en", "English", "English", "en.tsv", OneOther, CjkScript::None, 2),
      row("ru", "Русский", "Russian", "ru.tsv", Russian, CjkScript::None, 3),
      row("zh-CN", "简体中文", "Simplified Chinese", "zh-CN.tsv", SingleForm, CjkScript::Chinese, 1),
      row("de", "Deutsch", "German", "de.tsv", OneOther, CjkScript::None, 2),
      row("fr", "Français", "French", "fr.tsv", French, CjkScript::None, 2),
      row("pt-BR", "Português (Brasil)", "Portuguese (Brazil)", "pt-BR.tsv", OneOther, CjkScript::None, 2),
      row("es", "Español", "Spanish", "es.tsv", OneOther, CjkScript::None, 2),
      row("cs", "Čeština", "Czech", "cs.tsv", Czech, CjkScript::None, 3),
      row("pl", "Polski", "Polish", "pl.tsv", Polish, CjkScript::None, 3),
      row("hu", "Magyar", "Hungarian", "hu.tsv", OneOther, CjkScript::None, 2),
      row("ja", "日本語", "Japanese", "ja.tsv", SingleForm, CjkScript::Japanese, 1),
      row("ar", "العربية", "Arabic", "ar.tsv", Arabic, CjkScript::None, 6),
  }};
  return rows;
}

std::atomic<std::size_t> current_index{0};
// Null means that nothing has been detected yet.
std::atomic<const Language*> detected{nullptr};

const Language* first_match(const std::vector<std::string_view>& tags) {
  for (const auto tag : tags) {
    if (const Language* row = match_language_tag(tag)) return row;
  }
  return nullptr;
}

// The desktop's preferred interface languages, in the user's order.
std::vector<std::string> preferred_ui_languages(const EnvironmentLookup& environment) {
  std::vector<std::string> names;
  if (auto value = environment("LANGUAGE")) {
    for (const auto piece : split_keep_empty(*value, ':')) {
      if (!piece.empty()) names.emplace_back(piece);
    }
  }
  // Every variable that is set adds a name, so an LC_ALL that matches no row does not hide a
  // usable LANG.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto value = environment(variable); value && !value->empty()) names.push_back(std::move(*value));
  }
  return names;
}

}  // namespace

std::size_t plural_form(PluralRule rule, std::uint64_t n) {
  switch (rule) {
    case PluralRule::OneOther:
      return n == 1 ? 0 : 1;
    case PluralRule::French:
      return n <= 1 ? 0 : 1;
    case PluralRule::Russian:
      // The teens are tested first because 11 would otherwise pass as a number ending in 1. So 11
      // and 112 give form 2, 21 gives 0 and 22 gives 1.
      if (n % 100 >= 11 && n % 100 <= 14) return 2;
      if (n % 10 == 1) return 0;
      if (n % 10 >= 2 && n % 10 <= 4) return 1;
      return 2;
    case PluralRule::Czech:
      if (n == 1) return 0;
      if (n >= 2 && n <= 4) return 1;
      return 2;
    case PluralRule::Polish:
      if (n == 1) return 0;
      // Unlike in Russian, only 1 itself takes form 0: 21 gives form 2, 22 gives 1 and 12 gives 2.
      if (n % 10 >= 2 && n % 10 <= 4 && !(n % 100 >= 12 && n % 100 <= 14)) return 1;
      return 2;
    case PluralRule::Arabic:
      if (n == 0) return 0;
      if (n == 1) return 1;
      if (n == 2) return 2;
      // From 3 up the last two digits decide: 103 gives form 3, 111 gives 4, and 100 to 102 fall
      // through to 5.
      if (n % 100 >= 3 && n % 100 <= 10) return 3;
      if (n % 100 >= 11) return 4;
      return 5;
    case PluralRule::SingleForm:
      return 0;
  }
  return 0;
}

std::span<const Language, kLanguageCount> languages() {
  return table();
}

const Language& english() {
  return table()[0];
}

const MessageCatalog& catalog_of(const Language& language) {
  // The acquire load pairs with the release store below, so a thread that sees the flag set also
  // sees the finished catalogue.
  if (language.parsed.load(std::memory_order_acquire)) return language.catalog;
  // If parsing throws, call_once does not count the call as done, and a later caller tries again.
  std::call_once(language.parse_once, [&] {
    if (!language.catalog_text.empty()) language.catalog = parse_message_catalog(language.catalog_text);
    language.parsed.store(true, std::memory_order_release);
  });
  return language.catalog;
}

std::size_t current_language_index() {
  // Relaxed order is enough: the index publishes no other data, and the rows it selects are
  // already built by table().
  const std::size_t index = current_index.load(std::memory_order_relaxed);
  return index < kLanguageCount ? index : 0;
}

const Language& current_language() {
  return table()[current_language_index()];
}

void set_language(const Language& language) {
  std::size_t index = 0;
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    // Compares codes rather than addresses, so the argument need not be a row of this table.
    if (table()[i].code == language.code) {
      index = i;
      break;
    }
  }
  current_index.store(index, std::memory_order_relaxed);
}

const Language* language_by_code(std::string_view code) {
  for (const auto& row : table()) {
    if (equals_ignoring_ascii_case(row.code, code)) return &row;
  }
  return nullptr;
}

const Language* match_language_tag(std::string_view tag) {
  // Drops the encoding and modifier: "de_AT.UTF-8" becomes "de_AT", and the folding below makes it
  // "de-at".
  tag = tag.substr(0, tag.find_first_of(".@"));
  std::string folded(tag);
  for (auto& c : folded) c = c == '_' ? '-' : ascii_lower(c);
  std::vector<std::string_view> subtags;
  for (const auto piece : split_keep_empty(folded, '-')) {
    if (!piece.empty()) subtags.push_back(piece);
  }
  if (subtags.empty()) return nullptr;
  const auto has = [&](std::string_view wanted) {
    for (const auto s : subtags) {
      if (s == wanted) return true;
    }
    return false;
  };
  const std::string_view first = subtags.front();
  if (first == "c" || first == "posix") return &english();
  // Brazilian Portuguese is the one Portuguese row, so "pt-PT" gets it too.
  if (first == "pt") return language_by_code("pt-BR");
  if (first == "zh") {
    // Traditional script is ruled out first, so "zh-Hant-CN" finds nothing despite its region.
    // "zh-TW" finds nothing either, which lets first_match move on to the user's next choice.
    if (has("hant")) return nullptr;
    if (has("hans") || subtags.size() == 1 || has("cn") || has("sg")) return language_by_code("zh-CN");
    return nullptr;
  }
  // Drops subtags from the end until a row fits: "de-at" fails, then "de" matches.
  for (std::size_t k = subtags.size(); k >= 1; --k) {
    std::string candidate(subtags[0]);
    for (std::size_t i = 1; i < k; ++i) {
      candidate += '-';
      candidate += subtags[i];
    }
    if (const Language* row = language_by_code(candidate)) return row;
  }
  return nullptr;
}

const Language& detect_language(const EnvironmentLookup& environment) {
  // An override that is not valid UTF-8, or names no known language, is passed over in favour of
  // the system's settings.
  if (auto value = environment("BRUSVORN_LAUNCHER_LOCALE"); value && unicode::is_valid_utf8(*value)) {
    if (const Language* row = first_match(split_keep_empty(*value, ':'))) return *row;
  }
  const auto system = preferred_ui_languages(environment);
  // These are views into the strings of system, which must outlive them.
  const std::vector<std::string_view> names(system.begin(), system.end());
  if (const Language* row = first_match(names)) return *row;
  return english();
}

const Language& detected_language() {
  if (const Language* known = detected.load(std::memory_order_acquire)) return *known;
  // Callers that race the first one may detect too; all keep the first row stored.
  const Language* found = &detect_language();
  const Language* expected = nullptr;
  // On failure the exchange puts the row stored by the winner into expected, so every racing
  // caller returns that one.
  if (!detected.compare_exchange_strong(expected, found, std::memory_order_acq_rel)) return *expected;
  return *found;
}

void reset_language_for_tests() {
  // Catalogues that are already parsed stay parsed; only the choice of language is undone.
  current_index.store(0, std::memory_order_relaxed);
  detected.store(nullptr, std::memory_order_release);
}

bool is_arabic_code(std::string_view code) {
  // A case-sensitive prefix test: "ar" and "ar-EG" pass, "AR" does not.
  return code.size() >= 2 && code.substr(0, 2) == "ar";
}

}  // namespace vakro::text
