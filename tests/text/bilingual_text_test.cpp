/*
 * Checks how one text that carries several languages is reduced to the one to show. Three forms
 * are covered: "English / Arabic" lines, JSON objects keyed by language code, and lists of
 * localized pairs. The first takes the code as an argument, while the other two read the interface
 * language, which the fixture sets and resets around each case.
 */
#include "text/bilingual_text.h"

#include <gtest/gtest.h>

#include "support/named_rows.h"
#include "text/language.h"

namespace vakro::text {
namespace {

using rows::PrintTo;
using rows::row_name;

constexpr std::string_view kOpen = "\u0641\u062A\u062D";  // "فتح"

struct HalfRow {
  std::string_view name;
  std::string text;
  std::string english;
  std::string arabic;
};

class LanguageHalf : public ::testing::TestWithParam<HalfRow> {};

// Both codes are asked of the same text, so a row with equal halves shows that the line was not
// split.
TEST_P(LanguageHalf, PicksTheHalfOfTheCode) {
  const HalfRow& row = GetParam();
  EXPECT_EQ(pick_language_half(row.text, "en"), row.english);
  EXPECT_EQ(pick_language_half(row.text, "ar"), row.arabic);
}

const std::string kOpenText(kOpen);

// The text is split line by line: the CRLF row gives two lines joined by "\n", with no break at
// the end. Trimming also removes the no-break and the ideographic space.
INSTANTIATE_TEST_SUITE_P(
    Bilingual, LanguageHalf,
    ::testing::Values(HalfRow{"OneLine", "Open / " + kOpenText, "Open", kOpenText},
                      // The last separator before the Arabic splits; the English keeps its own.
                      HalfRow{"EnglishWithItsOwnSeparator", "A / B / " + kOpenText, "A / B", kOpenText},
                      HalfRow{"NoArabic", "Read / write", "Read / write", "Read / write"},
                      // The only separator follows the Arabic: the line stays whole.
                      HalfRow{"SeparatorAfterArabic", kOpenText + " / Open", kOpenText + " / Open",
                              kOpenText + " / Open"},
                      HalfRow{"HalvesTrimmed", " Open\u00A0 / " + kOpenText + "\u3000", "Open", kOpenText},
                      HalfRow{"TwoLinesWithCrLf", "Open / " + kOpenText + "\r\nSave / " + kOpenText + "\r\n",
                              "Open\nSave", kOpenText + "\n" + kOpenText},
                      HalfRow{"Empty", "", "", ""}),
    row_name<HalfRow>);

// The code must be exactly "ar" for the Arabic half; a regional code does not count.
TEST(Bilingual, OtherCodesTakeTheEnglishHalf) {
  EXPECT_EQ(pick_language_half("Open / " + kOpenText, "ar-EG"), "Open");
}

class InterfaceLanguage : public ::testing::Test {
 protected:
  // The language is shared by the process, so a case that left Arabic set would change the results
  // of later ones.
  void TearDown() override { set_language(english()); }
  static void arabic() { set_language(*language_by_code("ar")); }
};

TEST_F(InterfaceLanguage, JsonTextForTheInterfaceLanguage) {
  const std::string notes = R"({"en":"x","ar":"  ","de":"y"})";
  EXPECT_EQ(localized_json_text(notes), "x");
  arabic();
  EXPECT_EQ(localized_json_text(notes), "x");  // blank Arabic falls back to English
  // Blankness only decides the fallback: a value with text keeps its outer spaces.
  EXPECT_EQ(localized_json_text(R"({"ar":" z ","en":"x"})"), " z ");
  set_language(*language_by_code("de"));
  EXPECT_EQ(localized_json_text(notes), "y");
}

TEST_F(InterfaceLanguage, JsonTextThatIsNoObjectComesBackWhole) {
  // 200 nested arrays are no object either, and the depth must not upset the reader.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  for (const std::string& text :
       {std::string("# Notes\n- fixed"), std::string(R"(["en"])"), deep,
        std::string("{\"en\":\"x\"} trailing"), std::string("\"en\""), std::string("{\"en\":\"\xFF\"}")}) {
    EXPECT_EQ(localized_json_text(text), text);
  }
  // A valid object without a usable string gives empty text, not the JSON itself.
  EXPECT_EQ(localized_json_text(R"({"en":1,"ar":["x"],"fr":"y"})"), "");
  EXPECT_EQ(localized_json_text("{}"), "");
}

TEST_F(InterfaceLanguage, LocalizedStringsJoinedByLine) {
  // English reads the first member of each pair and Arabic the second, and each is then cut to its
  // half: "Save / فتح" gives "فتح".
  const std::vector<model::Localized> texts{{"Open / " + kOpenText, "Save / " + kOpenText}, {"Two", "2"}};
  EXPECT_EQ(localized_strings(texts), "Open\nTwo");
  arabic();
  EXPECT_EQ(localized_strings(texts), kOpenText + "\n2");
  EXPECT_EQ(localized_strings({}), "");
}

}  // namespace
}  // namespace vakro::text
