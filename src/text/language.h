#pragma once
// The twelve interface languages, their plural rules and the current
// interface language. The table is static; a row's catalogue is parsed on
// the first lookup in that language and then only read. Any thread; only the
// window thread calls set_language.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "text/message_catalog.h"

namespace vakro::text {

enum class PluralRule : std::uint8_t { OneOther, French, Russian, Czech, Polish, Arabic, SingleForm };

// The form index of `count` under `rule`.
[[nodiscard]] std::size_t plural_form(PluralRule rule, std::uint64_t count);

enum class CjkScript : std::uint8_t { Chinese = 0, Japanese = 1, None = 2 };

struct Language {
  mutable MessageCatalog catalog;  // built by catalog_of, once
  mutable std::once_flag parse_once;
  mutable std::atomic<bool> parsed{false};  // lets built catalogues skip the once-guard's call
  std::string_view code;
  std::string_view native_name;
  std::string_view english_name;
  std::string_view catalog_text;  // English's holds only run-time messages
  PluralRule plural_rule;
  CjkScript cjk_script;
  std::size_t plural_forms;
};

inline constexpr std::size_t kLanguageCount = 12;

// The table in its fixed order; index 0 is English.
[[nodiscard]] std::span<const Language, kLanguageCount> languages();
[[nodiscard]] const Language& english();

// The row's catalogue, parsed on first use; concurrent first callers wait
// for one parse.
[[nodiscard]] const MessageCatalog& catalog_of(const Language& language);

// The current interface language (English until set_language is called).
[[nodiscard]] const Language& current_language();
[[nodiscard]] std::size_t current_language_index();
// Window thread only. A row whose code is in no table row selects English.
void set_language(const Language& language);

// Case-blind on ASCII letters, same length: "ZH-cn" finds zh-CN.
[[nodiscard]] const Language* language_by_code(std::string_view code);
// A locale name or language tag ("de_AT.UTF-8", "zh-Hans-HK") to a row.
[[nodiscard]] const Language* match_language_tag(std::string_view tag);

using platform::EnvironmentLookup;

// BRUSVORN_LAUNCHER_LOCALE's pieces, then the system's preferred languages
// (LANGUAGE's entries, LC_ALL, LC_MESSAGES, LANG), then English.
[[nodiscard]] const Language& detect_language(
    const EnvironmentLookup& environment = platform::process_environment());
// The first call detects from the process environment; later calls (and
// callers that arrive during the first) get the same row.
[[nodiscard]] const Language& detected_language();

// Tests only: English in force and nothing detected yet, as at the process's
// start, so that the next detected_language() reads the environment of the
// test case then running. No other thread may use the languages meanwhile.
void reset_language_for_tests();

// The interface's reading direction and Arabic unit words follow this.
[[nodiscard]] bool is_arabic_code(std::string_view code);

}  // namespace vakro::text
