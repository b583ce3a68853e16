/*
 * Finds the products of the view's record that match a search text. Products become items of
 * names, keywords, categories and taglines, which are indexed; the general search ranks the hits,
 * and a literal filter then narrows them, first by the typed text and then by its other-layout
 * forms. search_answer keeps the index and the answers in one process-wide cache behind a mutex,
 * and search_apps copies the ids out of it.
 */
#include "ui/state/app_search.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "base/unicode.h"
#include "catalog/brand.h"
#include "feed/repository_product.h"
#include "text/language.h"
#include "text/search/normalize.h"
#include "text/translate.h"

namespace vakro::ui::state {
namespace {

using text::search::SearchItem;

// Keyed by product id. Each value mixes English and Arabic words parted by spaces, because
// search_items_of uses it both whole, as the secondary name, and split into single keywords.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kFamilyKeywords{{
    {"daduded", "Photo photos image editor تصوير صور صورة تحرير الصور"},
    {"raded", "PDF documents مستندات وثائق ملفات بي دي إف"},
    {"zuzadov", "Light photography تصوير إضاءة تحرير الصور الخام"},
    {"rududeda", "Vector illustration رسم متجهات رسومات توضيحية"},
    {"dezovava", "Layout publishing تخطيط نشر تصميم الصفحات"},
    {"dozadazi", "Motion effects حركة مؤثرات تحريك"},
    {"rozoze", "Film video montage فيلم فيديو مونتاج"},
    {"rozezor", "Audio sound music صوت موسيقى تسجيل"},
    {"dezever", "Write word text كتابة نصوص معالجة الكلمات"},
    {"ruvovez", "Sheet spreadsheet جداول بيانات حسابات"},
    {"divuvida", "Slides presentation شرائح عروض تقديمية"},
    {"dozar", "CAD design رسم هندسي تصميم هندسة"},
    {"zidov", "Art generation فن توليد رسوم"},
}};

// Calls `visit` with each maximal run of non-white-space characters until it returns false.
template <typename Visit>
bool each_word(std::string_view text, Visit visit) {
  std::size_t pos = 0;
  std::size_t word_start = 0;
  bool in_word = false;
  while (pos < text.size()) {
    // Taken before next_code_point moves pos, so a word ends before the space's first byte however
    // many bytes the space has. For "ab cd" the first visit gets bytes 0 to 1, and the word
    // starting at 3 is visited after the loop.
    const std::size_t at = pos;
    const bool space = unicode::is_white_space(unicode::next_code_point(text, pos));
    if (space && in_word) {
      if (!visit(text.substr(word_start, at - word_start))) return false;
      in_word = false;
    } else if (!space && !in_word) {
      word_start = at;
      in_word = true;
    }
  }
  // A word that runs to the end of the text meets no closing space, so it is visited here. A text
  // without words gives true.
  if (in_word) return visit(text.substr(word_start));
  return true;
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  each_word(text, [&words](std::string_view word) {
    words.emplace_back(word);
    return true;
  });
  return words;
}

// Keeps the hits whose items satisfy `matches`; false (keeping nothing) when none does.
template <typename Matches>
bool keep_matching(std::vector<std::size_t>& hits, const std::vector<SearchItem>& items, Matches matches) {
  std::vector<std::size_t> kept;
  for (const std::size_t hit : hits) {
    if (matches(items[hit])) kept.push_back(hit);
  }
  // Leaving the hits untouched on failure lets the caller try another filter, or fall back to the
  // ranked list.
  if (kept.empty()) return false;
  hits = std::move(kept);
  return true;
}

}  // namespace

bool search_text_matches(std::string_view term, std::string_view text) {
  const std::string normalised = text::search::normalize_search_text(text);
  // A run of bytes may start inside a word or span several. An empty term is found at position 0,
  // so it matches here.
  if (normalised.find(term) != std::string::npos) return true;
  return each_word(term, [&normalised](std::string_view term_word) {
    // The inner visit stops with false at the first word that begins with term_word, and the
    // negation turns that into "found, go on". Order does not count: "ed im" matches "image
    // editor" although it is no run of its bytes.
    return !each_word(normalised,
                      [term_word](std::string_view word) { return !word.starts_with(term_word); });
  });
}

std::string_view family_keywords(std::string_view id) {
  const auto it =
      std::ranges::find(kFamilyKeywords, id, &std::pair<std::string_view, std::string_view>::first);
  return it != kFamilyKeywords.end() ? it->second : std::string_view{};
}

std::vector<SearchItem> search_items_of(const ViewContext& world) {
  const catalog::Brand& brand = world.record();
  const text::Language* arabic = text::language_by_code("ar");
  std::vector<SearchItem> items;
  items.reserve(brand.products.size());
  for (const catalog::KnownProduct& product : brand.products) {
    const std::string_view keywords = family_keywords(product.id);
    SearchItem item{
        .id = product.id,
        .name = product.display_name,
        .secondary_name = std::string(keywords),
        .description = {},
        .secondary_description = {},
        .keywords = words_of(keywords),
        .extra = {},
        .secondary_extra = {},
        .full_score = true,
        .kind = 1,
    };
    // A catalogue entry supplies taglines as descriptions and its category as two more keywords.
    // Without one, the product's own category serves as description, left untranslated in the
    // second when the Arabic language is not found.
    if (const feed::RepositoryProduct* found = world.catalog_entry(product.id)) {
      item.keywords.push_back(found->category.en);
      item.keywords.push_back(found->category.ar);
      item.description = found->tagline.en;
      item.secondary_description = found->tagline.ar;
    } else {
      item.description = product.category;
      item.secondary_description =
          arabic != nullptr ? std::string(text::tr_in(*arabic, product.category)) : product.category;
    }
    items.push_back(std::move(item));
  }
  return items;
}

bool search_item_matches(const SearchItem& item, std::string_view term) {
  // The term has to match within a single text: two words found one in the name and the other in
  // the description do not make a match.
  for (const std::string* text :
       {&item.name, &item.secondary_name, &item.description, &item.secondary_description}) {
    if (search_text_matches(term, *text)) return true;
  }
  return std::ranges::any_of(item.keywords,
                             [term](const std::string& alias) { return search_text_matches(term, alias); });
}

namespace {

// Searching builds items for every product and normalises all their texts,
// and the frame searches three times: the index and the answers are kept
// for the record and catalogue last searched (records are never released
// and the catalogue is held here, so both stay recognisable by their
// addresses) and dropped when another is searched. The answers of a record
// are the same whenever they are computed.
struct SearchCache {
  std::mutex lock;
  const catalog::Brand* record = nullptr;
  std::shared_ptr<const catalog::CatalogProducts> products;
  text::search::SearchIndex index;
  // Keyed by the text as typed, so "a" and "a " are kept apart. The transparent comparison allows
  // a lookup by string_view without building a string.
  std::map<std::string, std::shared_ptr<const SearchAnswer>, std::less<>> answers;
};

// Typing adds an entry per new text. Once 64 are held, the next new text empties the map before it
// is stored, so the map stays at 64 or fewer.
constexpr std::size_t kMaxCachedAnswers = 64;

SearchCache& search_cache() {
  // Allocated once and not destroyed, so a thread still searching while the process exits does not
  // meet a dead cache.
  static auto* const cache = new SearchCache;
  return *cache;
}

std::vector<std::size_t> search_index(const text::search::SearchIndex& index, std::string_view search_text) {
  const std::vector<SearchItem>& items = index.items;
  // The normalised form serves the blank test and the literal filter; search_entries is given the
  // text as typed.
  const std::string query = text::search::normalize_search_text(search_text);
  const std::size_t count = items.size();
  std::vector<std::size_t> hits;
  if (query.empty()) {
    hits.resize(count);
    for (std::size_t i = 0; i < count; ++i) hits[i] = i;
    return hits;
  }

  for (const text::search::SearchGroup& group :
       text::search::search_entries(index, search_text, {.limit = count, .priority_ids = {}})) {
    for (const text::search::SearchHit& hit : group.hits) {
      // The filters below use these indices on items without a check, so one out of range must be
      // dropped here.
      if (hit.index < count) hits.push_back(hit.index);
    }
  }
  if (hits.empty()) return hits;

  if (!keep_matching(hits, items,
                     [&query](const SearchItem& item) { return search_item_matches(item, query); })) {
    std::vector<std::string> variants;
    for (std::string variant :
         {text::search::normalize_search_text(text::search::latin_keys_to_arabic(search_text)),
          text::search::normalize_search_text(text::search::arabic_keys_to_latin(search_text))}) {
      // A variant equal to the query has just failed, and an empty one would match every item.
      if (!variant.empty() && variant != query) variants.push_back(std::move(variant));
    }
    // The result is ignored on purpose: when no variant matches literally either, the ranked hits
    // stand as they are.
    keep_matching(hits, items, [&variants](const SearchItem& item) {
      return std::ranges::any_of(
          variants, [&item](const std::string& variant) { return search_item_matches(item, variant); });
    });
  }
  return hits;
}

}  // namespace

std::shared_ptr<const SearchAnswer> search_answer(const ViewContext& world, std::string_view search_text) {
  SearchCache& cache = search_cache();
  // Held through building and searching, so a second thread waits for the index instead of making
  // it again.
  const std::lock_guard guard(cache.lock);
  if (cache.record != world.brand || cache.products != world.products) {
    cache.index = text::search::build_search_index(search_items_of(world));
    // Answers hold ids and row places of the former record, so they must go together with its
    // index.
    cache.answers.clear();
    cache.record = world.brand;
    cache.products = world.products;
  }
  if (const auto it = cache.answers.find(search_text); it != cache.answers.end()) return it->second;
  const std::vector<SearchItem>& items = cache.index.items;
  auto answer = std::make_shared<SearchAnswer>();
  // These views point into the strings of cache.index.items, which stay in place while the lock is
  // held.
  std::unordered_set<std::string_view> hit_ids;
  for (const std::size_t hit : search_index(cache.index, search_text)) {
    answer->ids.push_back(items[hit].id);
    hit_ids.insert(items[hit].id);
  }
  // Every product with a matching id, as a lookup by id would find them.
  answer->matched.reserve(items.size());
  for (const SearchItem& item : items) answer->matched.push_back(hit_ids.contains(item.id));
  if (cache.answers.size() >= kMaxCachedAnswers) cache.answers.clear();
  // The caller shares ownership, so its answer outlives a later clearing of the cache.
  return cache.answers.emplace(search_text, std::move(answer)).first->second;
}

std::vector<std::string> search_apps(const ViewContext& world, std::string_view search_text) {
  return search_answer(world, search_text)->ids;
}

}  // namespace vakro::ui::state
