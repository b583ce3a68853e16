/*
 * Checks how a language tag, a code or the process environment leads to a row of the language
 * table. match_language_tag is lenient and accepts locale names with regions, encodings and
 * modifiers, while language_by_code wants a full code. detect_language reads variables through a
 * lookup function, so the tests hand it a map and leave the real environment alone. Where a lookup
 * finds no row it gives null, whereas detection ends at English.
 */
#include <gtest/gtest.h>

#include <map>

#include "support/named_rows.h"
#include "text/language.h"

namespace vakro::text {
namespace {

using rows::PrintTo;
using rows::row_name;

struct TagRow {
  const char* name;
  std::string_view tag;
  std::string_view code;  // empty: no row
};

class MatchLanguageTag : public ::testing::TestWithParam<TagRow> {};

TEST_P(MatchLanguageTag, FindsTheRow) {
  const Language* row = match_language_tag(GetParam().tag);
  // A null row is turned into an empty view, so the rows that expect no match can be compared in
  // the same way as the others.
  EXPECT_EQ(row ? row->code : std::string_view{}, GetParam().code);
}

// Region and script decide for some languages. Any Portuguese tag here lands on pt-BR; Serbian in
// Latin script has no row; Chinese for Taiwan or Hong Kong, or marked Hant, has none either. In
// zh-Hans-HK the script wins over the region, so it gives zh-CN although zh-HK gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, MatchLanguageTag,
    ::testing::Values(TagRow{"C", "C", "en"}, TagRow{"CUtf8", "C.UTF-8", "en"},
                      TagRow{"Posix", "POSIX", "en"}, TagRow{"GermanAustria", "de_AT.UTF-8", "de"},
                      TagRow{"Modifier", "de_DE@euro", "de"}, TagRow{"PortugalIsBrazil", "pt_PT", "pt-BR"},
                      TagRow{"SerbianLatin", "sr-Latn-RS", ""}, TagRow{"Taiwan", "zh_TW", ""},
                      TagRow{"Traditional", "zh-Hant-TW", ""}, TagRow{"HongKong", "zh-HK", ""},
                      TagRow{"Chinese", "zh", "zh-CN"}, TagRow{"ChinaUpper", "zh-CN", "zh-CN"},
                      TagRow{"Singapore", "zh-SG", "zh-CN"},
                      TagRow{"SimplifiedHongKong", "zh-Hans-HK", "zh-CN"}, TagRow{"UsEnglish", "en-US", "en"},
                      TagRow{"Egypt", "ar-EG", "ar"}, TagRow{"Japan", "ja-JP", "ja"},
                      TagRow{"LatinAmerica", "es-419", "es"}, TagRow{"Empty", "", ""},
                      TagRow{"OnlySeparators", "-_-", ""}, TagRow{"Unknown", "xx", ""}),
    row_name<TagRow>);

TEST(LanguageByCode, IsCaseBlindAndExact) {
  EXPECT_EQ(language_by_code("ZH-cn")->code, "zh-CN");
  EXPECT_EQ(language_by_code("PT-br")->code, "pt-BR");
  // Exact means no shortening: "pt" finds nothing here, though a lenient match takes pt_PT to
  // pt-BR.
  EXPECT_EQ(language_by_code("pt"), nullptr);
  EXPECT_EQ(language_by_code("auto"), nullptr);
  EXPECT_EQ(language_by_code(""), nullptr);
}

// The map is moved into the returned function, so the lookup stays valid after this call. A name
// that is not in the map gives nullopt, which differs from a variable set to an empty string.
EnvironmentLookup environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(DetectLanguage, ReadsTheVariableThenThePreferredLanguages) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> values;
    std::string_view code;
  };
  // The order tested is the launcher's own variable, then LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
  // In the first row "xx" has no match, the empty piece is passed over and de_AT gives "de", so
  // neither "fr" nor LANG counts. The byte \xff cannot occur in UTF-8, so that value is dropped
  // whole, "fr" included, and LANG decides.
  const Case cases[] = {
      {"VariablePieces", {{"BRUSVORN_LAUNCHER_LOCALE", "xx::de_AT.UTF-8:fr"}, {"LANG", "ja_JP.UTF-8"}}, "de"},
      {"VariableNotUtf8IsIgnored", {{"BRUSVORN_LAUNCHER_LOCALE", "fr\xff"}, {"LANG", "ja_JP.UTF-8"}}, "ja"},
      {"VariableWithoutMatch", {{"BRUSVORN_LAUNCHER_LOCALE", "xx"}, {"LC_ALL", "pl_PL.UTF-8"}}, "pl"},
      {"LanguageListFirst", {{"LANGUAGE", "sr::cs:de"}, {"LANG", "fr_FR.UTF-8"}}, "cs"},
      {"LcAllBeforeLang", {{"LC_ALL", "hu_HU.UTF-8"}, {"LC_MESSAGES", "es_ES"}, {"LANG", "fr_FR"}}, "hu"},
      {"LcMessagesBeforeLang", {{"LC_MESSAGES", "es_ES"}, {"LANG", "fr_FR"}}, "es"},
      {"CLocale", {{"LANG", "C.UTF-8"}}, "en"},
      {"OnlyUnsupported", {{"LANG", "sv_SE.UTF-8"}}, "en"},
      {"Nothing", {}, "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detect_language(environment(c.values)).code, c.code);
  }
}

TEST(DetectedLanguage, IsComputedOnceAndShared) {
  const Language& first = detected_language();
  // Addresses are compared, not codes: both calls must return the same object.
  EXPECT_EQ(&detected_language(), &first);
}

TEST(ArabicCode, IsTheTwoLetterPrefix) {
  EXPECT_TRUE(is_arabic_code("ar"));
  EXPECT_TRUE(is_arabic_code("ar-EG"));
  // A text shorter than the prefix must be refused without reading past its end.
  EXPECT_FALSE(is_arabic_code("a"));
  EXPECT_FALSE(is_arabic_code("en"));
}

}  // namespace
}  // namespace vakro::text
