// What binds in the embedded catalogues: the language table, the run-time
// message sources, the plural keys with each language's number of forms, the
// contexts, the telling rows, and a clean parse.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "base/log.h"
#include "text/language.h"
#include "text/translate.h"

namespace vakro::text {
namespace {

// The whole bilingual text is the lookup key, so both halves must match the message character for
// character.
constexpr const char* kRestored = "{name}: previous version restored / تم استعادة الإصدار السابق";

// Rows are compared by position, so moving a language fails here even if its data is right. The
// number of forms must suit the plural rule: one for SingleForm, two for OneOther and French,
// three for Russian, Czech and Polish, six for Arabic.
TEST(LanguageTable, HasTheTwelveRowsInOrder) {
  struct Row {
    std::string_view code, native, english;
    PluralRule rule;
    CjkScript cjk;
    std::size_t forms;
  };
  const std::array<Row, 12> expected{{
      {"en", "English", "English", PluralRule::OneOther, CjkScript::None, 2},
      {"ru", "Русский", "Russian", PluralRule::Russian, CjkScript::None, 3},
      {"zh-CN", "简体中文", "Simplified Chinese", PluralRule::SingleForm, CjkScript::Chinese, 1},
      {"de", "Deutsch", "German", PluralRule::OneOther, CjkScript::None, 2},
      {"fr", "Français", "French", PluralRule::French, CjkScript::None, 2},
      {"pt-BR", "Português (Brasil)", "Portuguese (Brazil)", PluralRule::OneOther, CjkScript::None, 2},
      {"es", "Español", "Spanish", PluralRule::OneOther, CjkScript::None, 2},
      {"cs", "Čeština", "Czech", PluralRule::Czech, CjkScript::None, 3},
      {"pl", "Polski", "Polish", PluralRule::Polish, CjkScript::None, 3},
      {"hu", "Magyar", "Hungarian", PluralRule::OneOther, CjkScript::None, 2},
      {"ja", "日本語", "Japanese", PluralRule::SingleForm, CjkScript::Japanese, 1},
      {"ar", "العربية", "Arabic", PluralRule::Arabic, CjkScript::None, 6},
  }};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Language& row = languages()[i];
    SCOPED_TRACE(row.code);
    EXPECT_EQ(row.code, expected[i].code);
    EXPECT_EQ(row.native_name, expected[i].native);
    EXPECT_EQ(row.english_name, expected[i].english);
    EXPECT_EQ(row.plural_rule, expected[i].rule);
    EXPECT_EQ(row.cjk_script, expected[i].cjk);
    EXPECT_EQ(row.plural_forms, expected[i].forms);
    // This holds for English too, whose catalogue has run-time messages.
    EXPECT_FALSE(row.catalog_text.empty());
  }
}

// English translates nothing: its catalogue only picks the English half of
// the run-time messages that come with an Arabic one.
TEST(EmbeddedCatalogs, EnglishHoldsOnlyRunTimeMessages) {
  // The capture must exist before catalog_of is called, or warnings logged during that call would
  // be missed.
  log::Capture capture;
  const MessageCatalog& catalog = catalog_of(english());
  EXPECT_TRUE(capture.records().empty());
  EXPECT_TRUE(catalog.entries.empty());
  EXPECT_TRUE(catalog.context_entries.empty());
  EXPECT_TRUE(catalog.plural_entries.empty());
  EXPECT_TRUE(catalog.id_entries.empty());
  std::set<std::string> sources;
  for (const auto& [source, translation] : catalog.msg_entries) {
    sources.insert(source);
    // A separator left in a translation would mean that the message still carries both halves.
    EXPECT_EQ(translation.find(" / "), std::string::npos) << translation;
  }
  // The form with a warning on a second line is a source of its own, since the exact text without
  // it does not cover it.
  EXPECT_EQ(sources, (std::set<std::string>{kRestored, std::string(kRestored) + "\n{warning}"}));
}

TEST(EmbeddedCatalogs, ParseWithoutWarningsAndCarryWhatBinds) {
  // The set is compared for equality, so a source that is missing from a catalogue fails, and so
  // does an extra one. A message changed in the program has to change here and in each translated
  // catalogue.
  const std::set<std::string> msg_sources{
      "Couldn't open {name}: {e}",
      "Download cancelled",
      "{name} updated to {version}",
      "{name} installed: {version}",
      "{name} updated to {version} (this release publishes no checksum, so only its size was checked)",
      "{name} installed: {version} (this release publishes no checksum, so only its size was checked)",
      "{name} was removed",
      "{name} is running. Quit it, then try again.",
      kRestored,
      std::string(kRestored) + "\n{warning}",
  };
  // A key is the singular and the plural joined by "|", even where English writes both alike, as
  // in "{n} min ago|{n} min ago".
  std::set<std::string> plural_keys{
      "{n} app|{n} apps",
      "{n} min ago|{n} min ago",
      "{n} h ago|{n} h ago",
      "{n} day ago|{n} days ago",
      "Vakro Launcher · {n} update available|Vakro Launcher · {n} updates available",
      "{n} update available|{n} updates available"};
  const std::set<std::string> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::set<std::string> columns{"App", "Installed", "Latest", "Released"};
  // The first row is English, which has no translations to compare.
  for (const Language& row : languages().subspan(1)) {
    SCOPED_TRACE(row.code);
    log::Capture capture;
    const MessageCatalog& catalog = catalog_of(row);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(capture.records().empty()) << capture.records().front().message;

    std::set<std::string> sources;
    for (const auto& [source, translation] : catalog.msg_entries) sources.insert(source);
    EXPECT_EQ(sources, msg_sources);
    // Ten sources give nine templates, because "Download cancelled" has no placeholder.
    EXPECT_EQ(catalog.templates.size(), 9u);

    const std::set<std::string>& wanted = plural_keys;
    std::set<std::string> keys;
    for (const auto& [key, forms] : catalog.plural_entries) {
      keys.insert(key);
      // An entry with too few forms would still parse and silently give its last form for some
      // counts, so the number is checked here: six for Arabic, one for Japanese.
      EXPECT_EQ(forms.size(), row.plural_forms) << key;
    }
    EXPECT_EQ(keys, wanted);

    // A context that does not exist gives an empty set instead of an exception, so one comparison
    // covers absent and empty contexts.
    const auto context = [&](std::string_view name) {
      std::set<std::string> found;
      if (const auto it = catalog.context_entries.find(name); it != catalog.context_entries.end()) {
        for (const auto& [source, translation] : it->second) found.insert(source);
      }
      return found;
    };
    EXPECT_EQ(context("month"), months);
    EXPECT_EQ(context("column"), columns);
    // "Installed" is also a column title; the separate context lets a language word the filter
    // differently.
    EXPECT_EQ(context("filter"), std::set<std::string>{"Installed"});
    // Product texts are keyed by product id in every language.
    EXPECT_EQ(context("dozar"),
              (std::set<std::string>{"Engineering", "Model parts and draft technical drawings."}));
    // A product without texts of its own must have no entries in any of these languages.
    EXPECT_EQ(context("lumivorn"), std::set<std::string>{});
  }
}

// Samples real values from each kind of map, since the test above compares keys and counts but not
// the translations.
TEST(EmbeddedCatalogs, HoldTheTellingRows) {
  const Language& german = *language_by_code("de");
  const Language& arabic = *language_by_code("ar");
  EXPECT_EQ(catalog_of(german).plural_entries.at("{n} day ago|{n} days ago"),
            (std::vector<std::string>{"vor {n} Tag", "vor {n} Tagen"}));
  // Forms are picked by position, so their order matters as much as their wording: the dual stands
  // at index 2 and the plural for small numbers at index 3. Swapping two would pass the count
  // check and still show the wrong noun.
  EXPECT_EQ(catalog_of(arabic).plural_entries.at("{n} app|{n} apps"),
            (std::vector<std::string>{"{n} تطبيق", "{n} تطبيق", "{n} تطبيقان", "{n} تطبيقات", "{n} تطبيقًا",
                                      "{n} تطبيق"}));
  // The month is looked up together with its context, because a short text such as "Mar" says
  // little alone.
  EXPECT_EQ(catalog_lookup_in_context(german, "month", "Mar"), "März");
  EXPECT_EQ(catalog_of(german).msg_entries.at("{name} updated to {version}"),
            "{name} auf {version} aktualisiert");
  // These entries are keyed by an identifier, not by the English text, so rewording the English
  // leaves the key valid.
  EXPECT_EQ(catalog_of(german).id_entries.at("app.install"), "Installieren");
  EXPECT_EQ(catalog_lookup_in_context(arabic, "dozar", "Engineering"), "الهندسة");
}

}  // namespace
}  // namespace vakro::text
