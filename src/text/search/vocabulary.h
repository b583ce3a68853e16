#pragma once
// The built-in vocabulary of image-editing tools and commands with English
// and Arabic aliases. An item named by a row's label is also found by the
// row's terms. Parsed once, then only read; any thread.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vakro::text::search {

struct VocabularyRow {
  std::vector<std::string> labels;  // normalised
  std::vector<std::string> terms;   // every piece of the three columns, normalised, in column order
};

// Lines of three tab-separated columns, pieces separated by "|"; "#" lines,
// blank lines and lines of another field count are passed over.
[[nodiscard]] std::vector<VocabularyRow> parse_search_vocabulary(std::string_view text);
[[nodiscard]] std::span<const VocabularyRow> search_vocabulary();

}  // namespace vakro::text::search
