/*
 * Checks how English source texts become texts in another language, and what is shown when a
 * catalogue has no entry. tr and tr_message follow the current language, while tr_in and the
 * catalogue lookups take a language as an argument. tr_message handles whole sentences with names
 * and versions inside them and remembers its last call, so switching language between calls is
 * part of what is tested.
 */
#include <gtest/gtest.h>

#include "text/language.h"
#include "text/translate.h"

namespace vakro::text {
namespace {

// Puts English back after each case: the current language is process-wide.
class Translate : public ::testing::Test {
 protected:
  void TearDown() override { set_language(english()); }
};

TEST_F(Translate, EnglishGivesTheSource) {
  EXPECT_EQ(tr("Check for updates"), "Check for updates");
  EXPECT_EQ(tr_message("Vakro Photo updated to 2.1.0"), "Vakro Photo updated to 2.1.0");
  // English has no need of a catalogue, so even a lookup with a context returns the source.
  EXPECT_EQ(catalog_lookup_in_context(english(), "month", "Mar"), "Mar");
}

TEST_F(Translate, FollowsTheCurrentLanguage) {
  set_language(*language_by_code("de"));
  EXPECT_EQ(current_language().code, "de");
  EXPECT_EQ(tr("Check for updates"), "Nach Updates suchen");
  EXPECT_EQ(tr("A text no catalogue has"), "A text no catalogue has");
  // The language passed in decides, although German is current.
  EXPECT_EQ(tr_in(*language_by_code("fr"), "Check for updates"), "Rechercher des mises à jour");
  EXPECT_EQ(catalog_lookup(*language_by_code("de"), "Settings"),
            std::optional<std::string_view>("Einstellungen"));
  // catalog_lookup tells a missing entry apart with nullopt, where tr above returns the source
  // text.
  EXPECT_EQ(catalog_lookup(*language_by_code("de"), "Nope"), std::nullopt);
}

TEST_F(Translate, ContextsFallBackToThePlainTranslationThenTheSource) {
  const Language& german = *language_by_code("de");
  // The same English word needs different German endings by context. An unknown context falls back
  // to the plain entry, and a word without any entry comes back as it is.
  EXPECT_EQ(catalog_lookup_in_context(german, "filter", "Installed"), "Installierte");
  EXPECT_EQ(catalog_lookup_in_context(german, "column", "Installed"), "Installiert");
  EXPECT_EQ(catalog_lookup_in_context(german, "no-such-context", "Settings"), "Einstellungen");
  EXPECT_EQ(catalog_lookup_in_context(german, "month", "Smarch"), "Smarch");
}

TEST_F(Translate, TrMessageTranslatesAndRemembersTheLastCall) {
  set_language(*language_by_code("de"));
  EXPECT_EQ(tr_message("Vakro Photo updated to 2.1.0"), "Vakro Photo auf 2.1.0 aktualisiert");
  // The repeated call may be answered from memory and must give the same text.
  EXPECT_EQ(tr_message("Vakro Photo updated to 2.1.0"), "Vakro Photo auf 2.1.0 aktualisiert");
  set_language(*language_by_code("fr"));
  // The message is the same but the language has changed, so a memory keyed by the message alone
  // would still give the German sentence.
  EXPECT_EQ(tr_message("Vakro Photo updated to 2.1.0"), "Vakro Photo mis à jour vers 2.1.0");
  EXPECT_EQ(tr_message("Vakro PDF was removed"), "Vakro PDF a été supprimé");
}

// The rollback outcome comes with an English and an Arabic half, and a
// registration warning on a line of its own when there is one: each
// language shows its own half, the warning as it came.
TEST_F(Translate, TheRollbackOutcomeShowsOneLanguagesHalf) {
  // The slash separates the halves, and the product name stands before the English one alone, yet
  // the Arabic result has to carry it too.
  const std::string restored = "Vakro Photo: previous version restored / تم استعادة الإصدار السابق";
  const std::string warning = "The app is installed, but managed-update registration is incomplete.";
  struct Case {
    const char* code;
    const char* shown;
  };
  const Case cases[] = {
      {"en", "Vakro Photo: previous version restored"},
      {"de", "Vakro Photo: vorherige Version wiederhergestellt"},
      {"fr", "Vakro Photo : version précédente restaurée"},
      {"ja", "Vakro Photo: 前のバージョンに戻しました"},
      {"ar", "Vakro Photo: تم استعادة الإصدار السابق"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    set_language(*language_by_code(c.code));
    EXPECT_EQ(tr_message(restored), c.shown);
    // The line break ends the Arabic half. Without a split there the warning would be taken for
    // part of it and be lost in the other languages.
    EXPECT_EQ(tr_message(restored + "\n" + warning), std::string(c.shown) + "\n" + warning);
  }
}

TEST_F(Translate, ARowOutsideTheTableSelectsEnglish) {
  // Starts from a row other than English, so that index 0 at the end comes from the call under
  // test.
  set_language(*language_by_code("ja"));
  // The language is a local object, not a row of the table, so it has no position there. Falling
  // back to English keeps the index valid, and nothing may hold on to this object after the test.
  const Language stranger{{}, {}, {}, "xx", "X", "X", {}, PluralRule::OneOther, CjkScript::None, 2};
  set_language(stranger);
  EXPECT_EQ(current_language_index(), 0u);
}

}  // namespace
}  // namespace vakro::text
