// The search-term rule and the app search over a record. The case that puts
// a runtime catalogue in force relies on CTest running each case in its own
// process.
#include "ui/state/app_search.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/brand.h"
#include "catalog/builtin_catalog.h"
#include "catalog/catalog_lookup.h"
#include "catalog/repository_product_fixture.h"
#include "catalog/runtime_catalog.h"
#include "support/named_rows.h"

namespace vakro::ui::state {
namespace {

using rows::PrintTo;
using rows::row_name;

// One comparison: term is what is typed, text is what it is held against. The name goes into the
// generated test's name, so it has to be unique in the table and made of letters, digits and
// underscores.
struct TermCase {
  std::string_view name;
  std::string_view term;
  std::string_view text;
  bool matches;
};

class SearchTextMatches : public ::testing::TestWithParam<TermCase> {};

// There are two ways to match: the whole term lies inside the text, or each of its words begins
// some word of the text. "to ed" passes by the first alone, since it spans the space in "Photo
// Editor" while "to" begins no word; "edi pho" passes by the second alone.
TEST_P(SearchTextMatches, SubstringOrEveryWordAPrefix) {
  const TermCase& c = GetParam();
  EXPECT_EQ(search_text_matches(c.term, c.text), c.matches);
}

// One text word may serve several term words, but each term word needs one: "editor x" fails on
// "x" alone. "photos" fails against "Photo" because a prefix cannot be longer than its word.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchTextMatches,
    ::testing::Values(TermCase{"WordPrefixes", "pho edi", "Photo Editor", true},
                      TermCase{"WordPrefixesInAnyOrder", "edi pho", "Photo Editor", true},
                      TermCase{"OneWordBeginsNothing", "editor x", "Photo Editor", false},
                      TermCase{"AcrossTheSpace", "to ed", "Photo Editor", true},
                      TermCase{"TermWordLongerThanTheText", "photos", "Photo", false},
                      TermCase{"EmptyTerm", "", "Photo", true}, TermCase{"BlankTerm", "   ", "", true},
                      TermCase{"WordAgainstEmptyText", "photo", "", false},
                      TermCase{"TextNormalised", "صور", "الصُّوَر", true},
                      TermCase{"UnicodeSpaceSeparatesTermWords", "edi\u00a0pho", "Photo Editor", true},
                      TermCase{"OneTextWordServesTwo", "ph pho", "Photo Editor", true}),
    row_name<TermCase>);

// Reads the brand in force at the moment of the call, so a list taken before a catalogue is
// applied lacks the products it adds.
std::vector<std::string> all_ids() {
  std::vector<std::string> ids;
  for (const catalog::KnownProduct& product : catalog::current_brand().products) ids.push_back(product.id);
  return ids;
}

bool has(const std::vector<std::string>& ids, std::string_view id) {
  return std::ranges::find(ids, id) != ids.end();
}

TEST(SearchApps, BlankTextsGiveEveryIdInTableOrder) {
  // The marks and the punctuation leave nothing to search for once normalised, so they count as no
  // search and the whole list comes back unranked.
  for (const std::string_view blank :
       {"", "   ", "\u064b\u0651\u0640", "\u2066\u2069\u200f\ufeff", "-- !!"}) {
    EXPECT_EQ(search_apps(view_context({}), blank), all_ids()) << blank;
  }
}

TEST(SearchApps, OversizedAndOddPastesGiveTheSearchsAnswer) {
  EXPECT_TRUE(search_apps(view_context({}), std::string(10 * 1024, 'a')).empty());
  std::string words;
  while (words.size() < 10 * 1024) words += "photo ";
  EXPECT_TRUE(search_apps(view_context({}), words).empty());  // too long for the search once normalised
  std::string marks;
  while (marks.size() < 10 * 1024) marks += "\u0651\u2067";
  // The marks vanish in normalising, so ten kilobytes of them on either side leave just "pdf",
  // whereas the repeated words above stay too long.
  EXPECT_EQ(search_apps(view_context({}), marks + "pdf" + marks), (std::vector<std::string>{"raded"}));
  // Bytes that are not valid UTF-8 must not keep the readable word after them from finding
  // something.
  EXPECT_TRUE(search_apps(view_context({}), "\xff\xfe\x80 photo").size() >= 1);
}

TEST(SearchApps, KeepsOnlyTheHitsThatHoldTheTextLiterally) {
  // The search also finds scattered letters elsewhere; only the PDF app holds "pdf".
  EXPECT_EQ(search_apps(view_context({}), "PDF"), (std::vector<std::string>{"raded"}));
  // Two words that begin words of one keyword text, in any order.
  const std::vector<std::string> found = search_apps(view_context({}), "editor photo");
  // Tested by membership, since other apps may match too and their order is not at issue.
  EXPECT_TRUE(has(found, "daduded"));
  EXPECT_FALSE(has(found, "raded"));
}

TEST(SearchApps, WithoutAnyLiteralHolderEveryHitStays) {
  // Only scattered letters of "Vakro" match "vkr", in every product's name.
  std::vector<std::string> found = search_apps(view_context({}), "vkr");
  std::vector<std::string> every = all_ids();
  // Both sides are sorted because the case is about which apps stay, not about their ranking.
  std::ranges::sort(found);
  std::ranges::sort(every);
  EXPECT_EQ(found, every);
}

TEST(SearchApps, WrongKeyboardLayoutSurvivesThroughItsRetypedForm) {
  // "tdgl" types فيلم (film) on the Arabic layout.
  EXPECT_EQ(search_apps(view_context({}), "tdgl"), (std::vector<std::string>{"rozoze"}));
  // حاخفخ is "photo" typed on the Arabic layout.
  EXPECT_TRUE(has(search_apps(view_context({}), "حاخفخ"), "daduded"));
}

TEST(SearchApps, NoHitGivesNothing) {
  EXPECT_TRUE(search_apps(view_context({}), "qqqqzzzz").empty());
}

TEST(SearchApps, AddedProductsAreFoundByNameCategoryAndTagline) {
  std::vector<feed::RepositoryProduct> products = catalog::builtin_catalog_products();
  feed::RepositoryProduct kelmo = catalog::fixture::repository_product("kelmo", "Keeps notes in order.");
  kelmo.display_name = "Kelmo Notes";
  products.push_back(kelmo);
  // Searched before the catalogue is applied, which shows that the later hits come from the added
  // product.
  EXPECT_TRUE(search_apps(view_context({}), "kelmo").empty());
  const std::size_t before = search_apps(view_context({}), "").size();
  ASSERT_TRUE(catalog::apply_repository_catalog(products).has_value());

  // The name, the category in two languages and part of the tagline given above must each lead to
  // the new product and to no other.
  for (const std::string_view query : {"kelmo", "tools", "أدوات", "notes in order", "يؤدي"}) {
    EXPECT_EQ(search_apps(view_context({}), query), (std::vector<std::string>{"kelmo"})) << query;
  }
  EXPECT_EQ(search_apps(view_context({}), "").size(), before + 1);
}

TEST(SearchApps, ProductsMissingFromTheCatalogueSearchTheirCategoryInBothLanguages) {
  // Static, so that the record outlives whatever in the context refers to it.
  static const catalog::Brand brand = [] {
    catalog::Brand record;
    catalog::KnownProduct solo;
    solo.id = "solo";
    solo.display_name = "Solo";
    solo.category = "Productivity";
    record.products.push_back(solo);
    return record;
  }();
  // The catalogue in force has no "solo", so both hits have to come from the category in the
  // brand's own record: the English word as stored, the Arabic one as its translation.
  const ViewContext world = make_view_context(brand, catalog::catalog_in_force().products, text::english());
  EXPECT_EQ(search_apps(world, "productivity"), (std::vector<std::string>{"solo"}));
  EXPECT_EQ(search_apps(world, "الإنتاجية"), (std::vector<std::string>{"solo"}));
}

}  // namespace
}  // namespace vakro::ui::state
