#pragma once
// Ink as the eye reads a word: a map of how much of the text colour each
// pixel took (0 none, 1 all of it), the height of the letters' bodies above
// the baseline and how dark the word's ink is. A body is the ink reached
// from the row just above the baseline without crossing an empty row, so
// dots over and under the letters and tails below the baseline are left
// out; for Latin it is the x-height of letters such as "n" and "a", or the
// cap height of capitals, and for Arabic's alef its stem.
#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <vector>

namespace vakro::test_support {

struct InkImage {
  int width = 0;
  int height = 0;
  std::vector<float> coverage;  // rows top to bottom

  InkImage() = default;
  InkImage(int w, int h) : width(w), height(h), coverage(static_cast<std::size_t>(w * h), 0.0f) {}
  float at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0.0f;
    return coverage[static_cast<std::size_t>(y * width + x)];
  }
  // Ink laid over what is there, as the renderer blends.
  void lay(int x, int y, float ink) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    float& here = coverage[static_cast<std::size_t>(y * width + x)];
    here = ink + here * (1.0f - ink);
  }
};

// The columns of one letter, first included, last not.
struct Columns {
  int first = 0;
  int last = 0;
};

// A pixel this covered is ink the eye counts as part of a stroke.
inline constexpr float kStrokeInk = 0.5f;
// A pixel less covered than this is the antialiasing's fringe, not ink.
inline constexpr float kFringe = 0.1f;

// The rows above `baseline` (the first row below the letters' feet) that
// one letter's body covers: rows whose ink across the letter adds up to a
// stroke's, so a thin unhinted stem shared by two columns counts.
inline int body_rows(const InkImage& image, int baseline, Columns letter) {
  int rows = 0;
  for (int y = baseline - 1; y >= 0; --y) {
    float ink = 0;
    for (int x = letter.first; x < letter.last; ++x) ink += image.at(x, y);
    const bool inked = ink >= kStrokeInk;
    // The baseline stroke may sit a row low or high of the pixel edge.
    if (!inked) {
      if (rows == 0 && y == baseline - 1) continue;
      break;
    }
    rows = baseline - y;
  }
  return rows;
}

// The tallest body among the letters.
inline int body_height(const InkImage& image, int baseline, std::span<const Columns> letters) {
  int tallest = 0;
  for (const Columns& letter : letters) tallest = std::max(tallest, body_rows(image, baseline, letter));
  return tallest;
}

// The mean coverage of the word's ink, its fringe left out: a thin stroke
// spread over pixels it half covers reads grey, a firm one dark.
inline float mean_darkness(const InkImage& image) {
  double sum = 0;
  int count = 0;
  for (const float c : image.coverage) {
    if (c < kFringe) continue;
    sum += c;
    ++count;
  }
  return count == 0 ? 0.0f : static_cast<float>(sum / count);
}

// Latin letters whose ink stops at the x-height and the baseline.
inline bool x_height_letter(char32_t c) {
  return std::u32string_view(U"acemnorsuvwxz").find(c) != std::u32string_view::npos;
}

// Latin capitals: their ink stops at the cap height and the baseline.
inline bool capital_letter(char32_t c) {
  return c >= U'A' && c <= U'Z';
}

// The alef alone and as it ends a word: a stem standing on the baseline.
inline bool arabic_alef_letter(char32_t c) {
  return c == U'\u0627' || c == U'\uFE8D' || c == U'\uFE8E';
}

}  // namespace vakro::test_support
