#pragma once
// Ranking a caller's items against a query typed in English or Arabic, or on
// the wrong keyboard layout. Build an index once per item list, then search
// it any number of times; an index is only read, from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vakro::text::search {

struct SearchItem {
  std::string id;
  std::string name;                   // scored in full
  std::string secondary_name;         // scored in full
  std::string description;            // scored at a third
  std::string secondary_description;  // scored at a third
  std::vector<std::string> keywords;  // scored 400 lower
  std::string extra;                  // the caller's; never read here
  std::string secondary_extra;        // the caller's; never read here
  bool full_score = true;             // clear: every hit scores 600 lower
  std::uint8_t kind = 0;              // the group the item's hits go into
};

struct IndexEntry {
  std::string name;
  std::string secondary_name;
  std::string description;
  std::string secondary_description;
  std::vector<std::string> keywords;
  std::vector<std::string> vocabulary_terms;  // sorted, without duplicates
};

struct SearchIndex {
  std::vector<SearchItem> items;
  std::vector<IndexEntry> entries;                         // one per item, same order
  std::unordered_map<std::string, std::size_t> positions;  // id -> first item with it
};

struct SearchOptions {
  std::size_t limit = 0;                  // most hits per group; 0 gives nothing
  std::vector<std::string> priority_ids;  // an earlier id weighs more
};

struct SearchHit {
  std::size_t index = 0;
  std::int32_t score = 0;

  bool operator==(const SearchHit&) const = default;
};

struct SearchGroup {
  std::vector<SearchHit> hits;
  std::uint8_t kind = 0;

  bool operator==(const SearchGroup&) const = default;
};

inline constexpr std::size_t kMaxQueryChars = 512;

[[nodiscard]] SearchIndex build_search_index(std::vector<SearchItem> items);
[[nodiscard]] std::vector<SearchGroup> search_entries(const SearchIndex& index, std::string_view query,
                                                      const SearchOptions& options);
// Both take normalised texts.
[[nodiscard]] std::optional<std::int32_t> entry_score(const IndexEntry& entry, std::string_view query);
[[nodiscard]] std::optional<std::int32_t> match_score(std::string_view query, std::string_view text);

}  // namespace vakro::text::search
