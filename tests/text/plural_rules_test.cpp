/*
 * Checks which plural form a count takes in each rule, then the texts built from that choice.
 * plural_form turns a rule and a count into an index, and tr_plural uses the language's rule to
 * pick a form from the catalogue and puts the count in place of {n}. The English singular and
 * plural double as the lookup key and as the text to fall back on.
 */
#include <gtest/gtest.h>

#include "support/named_rows.h"
#include "text/language.h"
#include "text/translate.h"

namespace vakro::text {
namespace {

using rows::PrintTo;
using rows::row_name;

struct PluralRow {
  const char* name;
  PluralRule rule;
  std::uint64_t count;
  // Index from zero into the forms of the language, so a wrong value would pick another form or
  // run past the last one.
  std::size_t form;
};

class PluralRules : public ::testing::TestWithParam<PluralRow> {};

TEST_P(PluralRules, GiveTheFormIndex) {
  EXPECT_EQ(plural_form(GetParam().rule, GetParam().count), GetParam().form);
}

// The rows sit where rules part. Russian goes by the last digit, except for 11 to 14: 21 gives
// form 0 and 22 form 1, but 11, 14 and 111 give form 2. Polish keeps form 0 for 1 itself, so 21
// gives 2. Czech does not look at the last digit, so 22 gives 2 where Polish gives 1. Arabic goes
// by the last two digits from 3 on: 103 counts like 3, and 100 and 102 share form 5.
INSTANTIATE_TEST_SUITE_P(
    Table, PluralRules,
    ::testing::Values(
        PluralRow{"OneOther0", PluralRule::OneOther, 0, 1},
        PluralRow{"OneOther1", PluralRule::OneOther, 1, 0},
        PluralRow{"OneOther2", PluralRule::OneOther, 2, 1}, PluralRow{"French0", PluralRule::French, 0, 0},
        PluralRow{"French1", PluralRule::French, 1, 0}, PluralRow{"French2", PluralRule::French, 2, 1},
        PluralRow{"Russian1", PluralRule::Russian, 1, 0}, PluralRow{"Russian3", PluralRule::Russian, 3, 1},
        PluralRow{"Russian5", PluralRule::Russian, 5, 2}, PluralRow{"Russian11", PluralRule::Russian, 11, 2},
        PluralRow{"Russian14", PluralRule::Russian, 14, 2},
        PluralRow{"Russian111", PluralRule::Russian, 111, 2},
        PluralRow{"Russian21", PluralRule::Russian, 21, 0},
        PluralRow{"Russian22", PluralRule::Russian, 22, 1}, PluralRow{"Czech0", PluralRule::Czech, 0, 2},
        PluralRow{"Czech1", PluralRule::Czech, 1, 0}, PluralRow{"Czech4", PluralRule::Czech, 4, 1},
        PluralRow{"Czech22", PluralRule::Czech, 22, 2}, PluralRow{"Polish1", PluralRule::Polish, 1, 0},
        PluralRow{"Polish12", PluralRule::Polish, 12, 2}, PluralRow{"Polish22", PluralRule::Polish, 22, 1},
        PluralRow{"Polish21", PluralRule::Polish, 21, 2}, PluralRow{"Polish112", PluralRule::Polish, 112, 2},
        PluralRow{"Arabic0", PluralRule::Arabic, 0, 0}, PluralRow{"Arabic1", PluralRule::Arabic, 1, 1},
        PluralRow{"Arabic2", PluralRule::Arabic, 2, 2}, PluralRow{"Arabic3", PluralRule::Arabic, 3, 3},
        PluralRow{"Arabic11", PluralRule::Arabic, 11, 4}, PluralRow{"Arabic99", PluralRule::Arabic, 99, 4},
        PluralRow{"Arabic100", PluralRule::Arabic, 100, 5},
        PluralRow{"Arabic102", PluralRule::Arabic, 102, 5},
        PluralRow{"Arabic103", PluralRule::Arabic, 103, 3},
        PluralRow{"Single7", PluralRule::SingleForm, 7, 0},
        PluralRow{"Single1", PluralRule::SingleForm, 1, 0}),
    row_name<PluralRow>);

TEST(TrPlural, EnglishUsesTheSourcesAndFillsTheCount) {
  EXPECT_EQ(tr_plural(english(), 1, "{n} app", "{n} apps"), "1 app");
  // Zero takes the plural in English, unlike in French, where it goes with one.
  EXPECT_EQ(tr_plural(english(), 0, "{n} app", "{n} apps"), "0 apps");
  EXPECT_EQ(tr_plural(english(), 2, "{n} app", "{n} apps"), "2 apps");
}

TEST(TrPlural, TakesTheRuleFormOfTheCatalogue) {
  const Language& german = *language_by_code("de");
  // Both English texts are passed whatever the count is, because together they name the catalogue
  // entry.
  EXPECT_EQ(tr_plural(german, 2, "{n} day ago", "{n} days ago"), "vor 2 Tagen");
  EXPECT_EQ(tr_plural(german, 1, "{n} day ago", "{n} days ago"), "vor 1 Tag");
  const Language& arabic = *language_by_code("ar");
  // 11 falls in the Arabic range that ends at 99, form 4, while 2 below has a form of its own.
  EXPECT_EQ(tr_plural(arabic, 11, "{n} app", "{n} apps"), "11 تطبيقًا");
  EXPECT_EQ(tr_plural(arabic, 2, "{n} app", "{n} apps"), "2 تطبيقان");
  const Language& russian = *language_by_code("ru");
  // 22 ends in 2 and is not 12, so Russian takes form 1.
  EXPECT_EQ(tr_plural(russian, 22, "{n} day ago", "{n} days ago"), "22 дня назад");
}

// The fallback has to switch the rule along with the text. By the Czech rule 3 is form 1 and 5
// would be form 2, but the English source has just a singular and a plural, so an index from the
// Czech rule could point past them.
TEST(TrPlural, AMissingKeyFallsBackToTheEnglishRule) {
  const Language& czech = *language_by_code("cs");
  EXPECT_EQ(tr_plural(czech, 1, "{n} widget", "{n} widgets"), "1 widget");
  EXPECT_EQ(tr_plural(czech, 3, "{n} widget", "{n} widgets"), "3 widgets");
}

}  // namespace
}  // namespace vakro::text
