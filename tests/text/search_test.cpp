/*
 * Checks search from the score of one text up to the grouped result list. match_score rates a
 * query against a text, entry_score takes the best rating over an entry's name, keywords,
 * description and vocabulary terms, and search_entries sorts the hits into groups by kind. Hits
 * name entries by their position in the index, so the order of the items passed to
 * build_search_index matters to the expected values. Exact scores are tested because they decide
 * the order a user sees.
 */
#include <gtest/gtest.h>

#include "text/search/search.h"

namespace vakro::text::search {
namespace {

TEST(MatchScore, Bands) {
  struct Case {
    const char* name;
    std::string_view query;
    std::string_view text;
    std::optional<std::int32_t> score;
  };
  // 305 characters against a query of 5: the difference of 300 costs just 200 points, so 8000
  // becomes 7800 and a long text stays in its band.
  const std::string long_text = "photo" + std::string(300, 'x');
  // Each kind of match has a starting score, less a penalty for the unmatched length. "pho"
  // against 12 characters loses 9 from 8000, and "ed ph" loses 7 from 6000. Scattered letters lose
  // more than the difference in length, as the gaps between them count too. The Arabic row loses
  // 1, not 2, which shows that characters are counted and not bytes.
  const Case cases[] = {
      {"Exact", "photo editor", "photo editor", 10000},  {"Prefix", "pho", "photo editor", 7991},
      {"WordPrefixes", "ed ph", "photo editor", 5993},   {"Substring", "to ed", "photo editor", 3993},
      {"Scattered", "pte", "photo editor", 1987},        {"ScatteredSkipsQuerySpaces", "p e", "pie", 1999},
      {"LengthPenaltyCapped", "photo", long_text, 7800}, {"EmptyText", "a", "", std::nullopt},
      {"NoMatch", "xyz", "photo editor", std::nullopt},  {"OutOfOrder", "ep", "pe", std::nullopt},
      {"ArabicCharacters", "صو", "صور", 7999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(match_score(c.query, c.text), c.score);
  }
}

SearchItem item(std::string id, std::string name, std::uint8_t kind = 1) {
  SearchItem result;
  result.id = std::move(id);
  result.name = std::move(name);
  result.kind = kind;
  return result;
}

std::vector<SearchGroup> search(const SearchIndex& index, std::string_view query, std::size_t limit = 10,
                                std::vector<std::string> priority = {}) {
  return search_entries(index, query, SearchOptions{.limit = limit, .priority_ids = std::move(priority)});
}

TEST(EntryScore, TakesTheBestCandidate) {
  SearchItem keyword = item("k", "zzz");
  // The empty keyword must neither match nor be removed; the last check of this test finds it
  // still in place.
  keyword.keywords = {"", "Photo"};
  SearchItem description = item("d", "zzz");
  description.description = "photo";
  SearchItem layers = item("l", "LAYERS");
  const SearchIndex index = build_search_index({keyword, description, layers, item("p", "Photo")});
  EXPECT_EQ(entry_score(index.entries[0], "photo"), 9600);
  // An exact hit in the description is worth a third: 10000 / 3 gives 3333.
  EXPECT_EQ(entry_score(index.entries[1], "photo"), 3333);
  // The Arabic word for layers finds an entry named in English, through the vocabulary terms
  // attached to it when the index is built.
  EXPECT_EQ(entry_score(index.entries[2], "طبقات"), 9300);
  EXPECT_TRUE(index.entries[3].vocabulary_terms.empty());
  EXPECT_EQ(index.entries[0].keywords, (std::vector<std::string>{"", "photo"}));
}

TEST(SearchEntries, ScoresGroupsAndOrders) {
  SearchItem muted = item("m", "Photo Editor", 2);
  // Without the full score an exact match drops from 10000 to 9400.
  muted.full_score = false;
  const SearchIndex index = build_search_index({item("a", "photo editor"), item("b", "photo editor"), muted,
                                                item("c", "Layers", 3), item("a", "photo editor")});
  const auto groups = search(index, "photo editor", 10, {"b"});
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].kind, 1);
  // The priority id adds 120 and puts entry 1 first. Entries 0 and 4 share an id and a score; both
  // stay, in index order.
  EXPECT_EQ(groups[0].hits, (std::vector<SearchHit>{{1, 10120}, {0, 10000}, {4, 10000}}));
  EXPECT_EQ(groups[1].kind, 2);
  EXPECT_EQ(groups[1].hits, (std::vector<SearchHit>{{2, 9400}}));
  // The limit holds for each group, not for the whole result: with a limit of 1 there is still a
  // second group. Its hit has 9400 + 120.
  EXPECT_EQ(search(index, "photo editor", 1, {"m"})[1].hits, (std::vector<SearchHit>{{2, 9520}}));
  EXPECT_EQ(search(index, "طبقات")[0].hits, (std::vector<SearchHit>{{3, 9300}}));
}

// Kind 5 comes first in the index, so index order cannot explain the expected result.
TEST(SearchEntries, TiedGroupsComeByKind) {
  const SearchIndex index = build_search_index({item("x", "photo", 5), item("y", "photo", 2)});
  const auto groups = search(index, "photo");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].kind, 2);
  EXPECT_EQ(groups[1].kind, 5);
}

TEST(SearchEntries, RetriesOnTheOtherLayoutWhenDirectMatchesAreWeak) {
  SearchItem pictures = item("s", "Gallery");
  pictures.secondary_name = "صور";
  const SearchIndex index = build_search_index({pictures, item("p", "photo")});
  // The keys w , v type the Arabic secondary name. The comma has to reach the key mapping as
  // typed, since normalizing would turn it into a space. A hit found this way scores 200 less than
  // a direct one.
  EXPECT_EQ(search(index, "w,v")[0].hits, (std::vector<SearchHit>{{0, 9800}}));
  EXPECT_EQ(search(index, "حاخفخ")[0].hits, (std::vector<SearchHit>{{1, 9800}}));

  // A direct score of 5000 or more anywhere keeps the layout pass away.
  const SearchIndex strong = build_search_index({pictures, item("w", "w,v things")});
  const auto groups = search(strong, "w,v");
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].hits, (std::vector<SearchHit>{{1, 7993}}));
}

TEST(SearchEntries, EmptyQueryListsThePriorityIds) {
  const SearchIndex index = build_search_index({item("a", "A"), item("b", "B"), item("a", "A again")});
  // A blank query shows the wanted ids in their given order, scored 120, 119 and so on. The
  // repeated "a" and the unknown "x" are skipped, and of the two entries with id "a" the first is
  // taken. The group has a kind of its own, 6, although the items have kind 1.
  const auto groups = search(index, "  ", 10, {"a", "b", "a", "x"});
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].kind, 6);
  EXPECT_EQ(groups[0].hits, (std::vector<SearchHit>{{0, 120}, {1, 119}}));
  EXPECT_EQ(search(index, "", 1, {"a", "b"})[0].hits, (std::vector<SearchHit>{{0, 120}}));
  EXPECT_TRUE(search(index, "", 10, {"x"}).empty());
  EXPECT_TRUE(search(index, "", 0, {"a"}).empty());
  EXPECT_TRUE(search(index, "a", 0).empty());
  EXPECT_TRUE(search(build_search_index({}), "a").empty());
}

TEST(SearchEntries, RefusesQueriesOver512Characters) {
  const std::string text(512, 'a');
  const SearchIndex index = build_search_index({item("a", text)});
  EXPECT_EQ(search(index, text).size(), 1u);
  EXPECT_TRUE(search(index, text + "a").empty());
  // The limit applies to the normalized query: the three marks disappear, which leaves 512
  // characters.
  EXPECT_EQ(search(index, text + "!!!").size(), 1u);
}

}  // namespace
}  // namespace vakro::text::search
