/*
 * Turns the embedded vocabulary table into normalised rows for the search index. One splitter
 * serves lines, columns and alias pieces alike, and search_vocabulary parses the table on first
 * use and hands out a view of the kept rows.
 */
#include "text/search/vocabulary.h"

#include "base/unicode.h"
#include "search_vocabulary.h"
#include "text/search/normalize.h"

namespace vakro::text::search {
namespace {

// Empty pieces are visited too, so "a", tab, tab, "b" counts as three columns.
template <typename Visit>
void for_each_piece(std::string_view text, char separator, Visit visit) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    visit(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

void append_normalised(std::vector<std::string>& out, std::string_view column) {
  for_each_piece(column, '|', [&](std::string_view piece) {
    std::string normalised = normalize_search_text(piece);
    if (!normalised.empty()) out.push_back(std::move(normalised));
  });
}

}  // namespace

std::vector<VocabularyRow> parse_search_vocabulary(std::string_view text) {
  std::vector<VocabularyRow> rows;
  for_each_piece(text, '\n', [&](std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (unicode::trim_white_space(line).empty() || line.front() == '#') return;
    std::vector<std::string_view> fields;
    for_each_piece(line, '\t', [&](std::string_view field) { fields.push_back(field); });
    if (fields.size() != 3) return;
    VocabularyRow row;
    append_normalised(row.labels, fields[0]);
    // The first column joins the terms as well, so an item named by one label is also found by the
    // row's other labels.
    for (const auto field : fields) append_normalised(row.terms, field);
    rows.push_back(std::move(row));
  });
  return rows;
}

std::span<const VocabularyRow> search_vocabulary() {
  // Initialised once even if threads race, and kept until exit, so the returned span stays valid.
  static const std::vector<VocabularyRow> rows = [] {
    const auto bytes = vocabulary::find("vocabulary.tsv");
    return bytes ? parse_search_vocabulary(as_text(*bytes)) : std::vector<VocabularyRow>{};
  }();
  return rows;
}

}  // namespace vakro::text::search
