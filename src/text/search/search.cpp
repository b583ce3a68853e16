/*
 * Scores indexed items against a query and returns the hits grouped by kind. build_search_index
 * normalises each item's texts and adds the terms of the vocabulary rows that name it.
 * search_entries normalises the query, scores the entries through entry_score and match_score,
 * tries the other keyboard layout when nothing scored well, then adjusts, groups, sorts and cuts.
 * Items, entries and scores run in parallel, so one position means the same item in all three. No
 * match is an empty optional, never a number, since a final score can fall below zero.
 */
#include "text/search/search.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "text/search/normalize.h"
#include "text/search/vocabulary.h"

namespace vakro::text::search {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Skips UTF-8 continuation bytes, so an Arabic letter weighs as much in the length penalty as a
// Latin one.
std::int32_t char_count(std::string_view text) {
  std::int32_t count = 0;
  for (const char c : text) count += is_continuation(c) ? 0 : 1;
  return count;
}

// The byte length of the character that starts at `pos`.
std::size_t char_length(std::string_view text, std::size_t pos) {
  // Starting one past `pos` guarantees progress, even if `pos` is on a stray continuation byte.
  std::size_t end = pos + 1;
  while (end < text.size() && is_continuation(text[end])) ++end;
  return end - pos;
}

// Stops at the first word the visitor refuses and then returns false; a text without words gives
// true.
template <typename Visit>
bool all_words(std::string_view text, Visit visit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && is_space(text[pos])) ++pos;
    std::size_t end = pos;
    while (end < text.size() && !is_space(text[end])) ++end;
    if (end > pos && !visit(text.substr(pos, end - pos))) return false;
    pos = end;
  }
  return true;
}

// The inner all_words returns false once some candidate starts with the word, hence the negation.
// Order does not matter and one text word may serve several query words: "cr to" fits "tool crop".
bool every_word_is_a_prefix(std::string_view query, std::string_view text) {
  return all_words(query, [&](std::string_view word) {
    return !all_words(text, [&](std::string_view candidate) { return !candidate.starts_with(word); });
  });
}

// The gap before the last matched character, or none.
std::optional<std::int32_t> scattered_gap(std::string_view query, std::string_view text) {
  // Each wanted character takes its earliest place from `at` on, which never moves back. "cp" in
  // "crop" passes over r and o, so the gap is 2; text after the last match is not counted.
  std::size_t at = 0;
  std::int32_t gap = 0;
  for (std::size_t pos = 0; pos < query.size();) {
    const std::size_t length = char_length(query, pos);
    const std::string_view wanted = query.substr(pos, length);
    pos += length;
    // Spaces in the query need no partner, while spaces passed over in the text do count as gap.
    if (length == 1 && is_space(wanted.front())) continue;
    while (true) {
      if (at >= text.size()) return std::nullopt;
      const std::size_t candidate_length = char_length(text, at);
      const bool same = text.substr(at, candidate_length) == wanted;
      at += candidate_length;
      if (same) break;
      ++gap;
    }
  }
  return gap;
}

template <typename Texts>
std::optional<std::int32_t> best_of(const Texts& texts, std::string_view query) {
  std::optional<std::int32_t> best;
  for (const auto& text : texts) {
    if (auto score = match_score(query, text); score && (!best || *score > *best)) best = score;
  }
  return best;
}

void keep_larger(std::optional<std::int32_t>& best, std::optional<std::int32_t> candidate) {
  if (candidate && (!best || *candidate > *best)) best = candidate;
}

std::optional<std::int32_t> minus(std::optional<std::int32_t> score, std::int32_t amount) {
  if (score) return *score - amount;
  return std::nullopt;
}

}  // namespace

// Tries the strictest kind of match first. The kinds start 2000 apart and the penalties take at
// most 400, so for one text a looser kind cannot outscore a stricter one. Against "crop tool",
// "crop" scores 8000 - 5 = 7995 and "tool" scores 6000 - 5 = 5995.
std::optional<std::int32_t> match_score(std::string_view query, std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (query == text) return 10000;
  // The lower bound matters when the query is longer than the text, as with "cr crop" against
  // "crop"; the penalty would otherwise turn into a bonus.
  const std::int32_t length_penalty = std::clamp(char_count(text) - char_count(query), 0, 200);
  if (text.starts_with(query)) return 8000 - length_penalty;
  if (every_word_is_a_prefix(query, text)) return 6000 - length_penalty;
  if (text.find(query) != std::string_view::npos) return 4000 - length_penalty;
  if (const auto gap = scattered_gap(query, text)) return 2000 - (std::min(*gap, 200) + length_penalty);
  return std::nullopt;
}

// The best field decides; scores are not added up. An exact match gives 10000 through a name, 9600
// through a keyword, 9300 through a vocabulary term and 3333 through a description.
std::optional<std::int32_t> entry_score(const IndexEntry& entry, std::string_view query) {
  std::optional<std::int32_t> best;
  keep_larger(best, match_score(query, entry.name));
  keep_larger(best, match_score(query, entry.secondary_name));
  keep_larger(best, minus(best_of(entry.keywords, query), 400));
  keep_larger(best, minus(best_of(entry.vocabulary_terms, query), 700));
  for (const auto* description : {&entry.description, &entry.secondary_description}) {
    if (auto score = match_score(query, *description)) keep_larger(best, *score / 3);
  }
  return best;
}

SearchIndex build_search_index(std::vector<SearchItem> items) {
  SearchIndex index;
  index.entries.reserve(items.size());
  const auto vocabulary = search_vocabulary();
  for (const auto& item : items) {
    IndexEntry entry;
    entry.name = normalize_search_text(item.name);
    entry.secondary_name = normalize_search_text(item.secondary_name);
    // Labels are stored normalised, so this must follow the normalising of both names.
    for (const auto& row : vocabulary) {
      const bool named = std::ranges::any_of(row.labels, [&](const std::string& label) {
        return label == entry.name || label == entry.secondary_name;
      });
      if (named)
        entry.vocabulary_terms.insert(entry.vocabulary_terms.end(), row.terms.begin(), row.terms.end());
    }
    // Different rows, or columns of one row, can bring the same term. unique removes only
    // neighbours, so the sort has to come first.
    std::ranges::sort(entry.vocabulary_terms);
    const auto repeated = std::ranges::unique(entry.vocabulary_terms);
    entry.vocabulary_terms.erase(repeated.begin(), repeated.end());
    entry.description = normalize_search_text(item.description);
    entry.secondary_description = normalize_search_text(item.secondary_description);
    entry.keywords.reserve(item.keywords.size());
    for (const auto& keyword : item.keywords) entry.keywords.push_back(normalize_search_text(keyword));
    index.entries.push_back(std::move(entry));
  }
  // try_emplace keeps the first position of a repeated id. This must precede the move, after which
  // `items` no longer holds the ids.
  for (std::size_t i = 0; i < items.size(); ++i) index.positions.try_emplace(items[i].id, i);
  index.items = std::move(items);
  return index;
}

std::vector<SearchGroup> search_entries(const SearchIndex& index, std::string_view query,
                                        const SearchOptions& options) {
  if (options.limit == 0) return {};
  const std::string q = normalize_search_text(query);
  // A query with nothing searchable in it, such as "--", lists the priority items in their given
  // order as one group, whatever their own kinds.
  if (q.empty()) {
    SearchGroup group{.hits = {}, .kind = 6};
    std::unordered_set<std::size_t> taken;
    for (const auto& id : options.priority_ids) {
      if (group.hits.size() >= options.limit) break;
      const auto it = index.positions.find(id);
      // Unknown and repeated ids take up no place, so the scores run 120, 119 and so on without
      // holes, and stay at 0 from the 121st hit.
      if (it == index.positions.end() || !taken.insert(it->second).second) continue;
      const auto k = static_cast<std::int32_t>(std::min<std::size_t>(group.hits.size(), 120));
      group.hits.push_back({it->second, 120 - k});
    }
    if (group.hits.empty()) return {};
    return {std::move(group)};
  }
  if (static_cast<std::size_t>(char_count(q)) > kMaxQueryChars) return {};

  std::vector<std::optional<std::int32_t>> scores(index.entries.size());
  std::optional<std::int32_t> best;
  for (std::size_t i = 0; i < index.entries.size(); ++i) {
    scores[i] = entry_score(index.entries[i], q);
    keep_larger(best, scores[i]);
  }
  // The threshold parts word-prefix matches, which reach at least 5100 even through a vocabulary
  // term, from looser ones, which reach at most 4000.
  if (!best || *best < 5000) {
    std::vector<std::string> variants;
    // Converts the raw query, not `q`: normalising first would turn keys such as ";" and "[" into
    // separators and lose their letters.
    for (const std::string& variant : {normalize_search_text(latin_keys_to_arabic(query)),
                                       normalize_search_text(arabic_keys_to_latin(query))}) {
      if (variant.empty() || variant == q || (!variants.empty() && variants.back() == variant)) continue;
      variants.push_back(variant);
    }
    for (const auto& variant : variants) {
      for (std::size_t i = 0; i < index.entries.size(); ++i) {
        // An exact match on the re-read query gives 9800, below the same match as typed. A better
        // score from the first pass stays.
        keep_larger(scores[i], minus(entry_score(index.entries[i], variant), 200));
      }
    }
  }

  // The keys are views of the caller's ids, which outlive this map. A repeated id keeps its first,
  // larger bonus; the 120 ranks give 120 down to 1.
  std::unordered_map<std::string_view, std::int32_t> bonus;
  const std::size_t ranked = std::min<std::size_t>(options.priority_ids.size(), 120);
  for (std::size_t p = 0; p < ranked; ++p) {
    bonus.try_emplace(options.priority_ids[p], static_cast<std::int32_t>(120 - p));
  }

  std::map<std::uint8_t, std::vector<SearchHit>> by_kind;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if (!scores[i]) continue;
    const SearchItem& item = index.items[i];
    // Bonus and deduction come after the layout decision, so they affect ranking but not whether
    // the other layout is tried.
    std::int32_t score = *scores[i];
    if (const auto it = bonus.find(item.id); it != bonus.end()) score += it->second;
    if (!item.full_score) score -= 600;
    by_kind[item.kind].push_back({i, score});
  }
  std::vector<SearchGroup> groups;
  for (auto& [kind, hits] : by_kind) {
    // Sorting must precede the cut, or better hits could be lost. Equal scores keep item order.
    std::ranges::stable_sort(hits, [](const SearchHit& a, const SearchHit& b) { return a.score > b.score; });
    if (hits.size() > options.limit) hits.resize(options.limit);
    groups.push_back({std::move(hits), kind});
  }
  // front() needs a hit in every group: a kind enters the map only with a hit, and `limit` is at
  // least 1 here. Groups with equal best scores stay in ascending kind order.
  std::ranges::stable_sort(groups, [](const SearchGroup& a, const SearchGroup& b) {
    return a.hits.front().score > b.hits.front().score;
  });
  return groups;
}

}  // namespace vakro::text::search
