#pragma once
// A FreeType face of font bytes held elsewhere, with the library it lives
// in; the bytes must outlive it. Internal to the font code.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vakro::ui {

class FreeTypeFace {
 public:
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;
  FreeTypeFace(FreeTypeFace&& other) noexcept;
  FreeTypeFace& operator=(FreeTypeFace&&) = delete;
  ~FreeTypeFace();

  // The face at `index` of a single font or a collection, or FreeType's
  // error text.
  [[nodiscard]] static std::expected<FreeTypeFace, std::string> open(std::span<const std::uint8_t> bytes,
                                                                     std::uint32_t index);

  FT_Face get() const { return face_; }
  // A table's raw bytes by tag; none when the face has no such table.
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> table(std::uint32_t tag) const;
  // The OS/2 table's weight class; 400 without one.
  [[nodiscard]] std::uint16_t weight() const;
  // How far the outlines of the characters `first` to `last` reach above
  // the baseline and below it (negative), in ems; 0 for a side none reaches.
  [[nodiscard]] std::pair<float, float> outline_extent(char32_t first, char32_t last) const;

 private:
  FreeTypeFace(FT_Library library, FT_Face face) : library_(library), face_(face) {}
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

constexpr std::uint32_t table_tag(char a, char b, char c, char d) {
  return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
         (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}

inline std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}
inline std::int16_t read_i16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::int16_t>(read_u16(bytes, at));
}
inline std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
         (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]);
}

}  // namespace vakro::ui
