#pragma once
// The small fonts tests/ui/make_test_fonts.py writes at build time.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace vakro::ui::test {

inline std::filesystem::path test_font(const char* name) {
  return std::filesystem::path(VAKRO_TEST_FONTS) / name;
}

inline std::vector<std::uint8_t> test_font_bytes(const char* name) {
  std::ifstream in(test_font(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vakro::ui::test
