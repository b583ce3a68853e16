#pragma once
// Splitting a text at a separator into views of it.
#include <string_view>
#include <vector>

namespace vakro {

// Every piece, empty ones included: "a::b" at ':' gives "a", "", "b"; an
// empty text gives one empty piece.
[[nodiscard]] inline std::vector<std::string_view> split_keep_empty(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace vakro
