/*
 * Checks the built-in list of search synonyms and the parser for its text format. A line holds a
 * label, English aliases and Arabic aliases, separated by tabs, with | between several values in a
 * field. The parser gives rows of normalized labels and terms, which the search index attaches to
 * matching entries.
 */
#include <gtest/gtest.h>

#include "text/search/vocabulary.h"

namespace vakro::text::search {
namespace {

using Terms = std::vector<std::string>;

TEST(SearchVocabulary, HasItsRowsInOrder) {
  const auto rows = search_vocabulary();
  ASSERT_EQ(rows.size(), 83u);
  EXPECT_EQ(rows.front().labels, Terms{"brush tool"});
  EXPECT_EQ(rows.back().labels, Terms{"duplicate layer"});
  EXPECT_EQ(rows[13].labels, (Terms{"rotate 180", "180"}));
  // Terms begin with the labels, then come the English and the Arabic aliases. Repeats that arise
  // from normalizing are kept.
  EXPECT_EQ(rows[13].terms,
            (Terms{"rotate 180", "180", "rotate 180", "half turn", "تدوير 180", "تدوير 180", "نصف دوره"}));
  EXPECT_EQ(rows[51].terms, (Terms{"save", "save as", "save", "save as", "write file", "حفظ", "حفظ باسم"}));
  EXPECT_EQ(rows[57].labels, Terms{"brightness contrast"});
  EXPECT_EQ(rows[61].labels, Terms{"black white"});
  EXPECT_EQ(rows[0].terms, (Terms{"brush tool", "brush", "paintbrush", "painting", "فرشاه", "الفرشاه",
                                  "اداه الفرشاه", "رسم بالفرشاه"}));
  for (const auto& row : rows) {
    EXPECT_FALSE(row.labels.empty());
    // A row has at least one alias in each language on top of its labels.
    EXPECT_GE(row.terms.size(), row.labels.size() + 2);
  }
  // A second call returns the same storage, so the list is not built again.
  EXPECT_EQ(search_vocabulary().data(), rows.data());
}

TEST(SearchVocabulary, ParsesOnlyLinesOfThreeFields) {
  // Lines starting with # are comments, but the space before #Spaced makes it data, and
  // normalizing drops the #. Lines of two or four fields are skipped, "x|" yields no empty term,
  // and the last line needs no line break.
  const auto rows = parse_search_vocabulary(
      "# a\tb\tc\n"
      "\n"
      "   \n"
      "Two\tfields\n"
      "Four\ta\tb\tc\n"
      " #Spaced\talias\tاسم\r\n"
      "Crlf\tx|\ty\r\n"
      "Last\t|a|\tب");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].labels, Terms{"spaced"});
  EXPECT_EQ(rows[0].terms, (Terms{"spaced", "alias", "اسم"}));
  EXPECT_EQ(rows[1].terms, (Terms{"crlf", "x", "y"}));
  EXPECT_EQ(rows[2].terms, (Terms{"last", "a", "ب"}));
}

}  // namespace
}  // namespace vakro::text::search
