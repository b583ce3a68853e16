/*
 * Opens one face from font bytes in memory and reads facts about it from its raw tables and
 * unscaled outlines. open() starts a FreeType library for each face, and the two are moved and
 * freed as a pair. weight() goes through table(), while outline_extent() loads glyphs into the
 * face's one glyph slot, so a const call still changes FreeType's state and threads must not share
 * a face unguarded.
 */
#include "ui/toolkit/freetype_face.h"

#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace vakro::ui {
namespace {

// The text is null when FreeType was built without its error strings; the number stands in then.
std::string error_text(FT_Error error) {
  const char* text = FT_Error_String(error);
  if (text != nullptr) return text;
  return fmt::format("FreeType error {}", error);
}

}  // namespace

FreeTypeFace::FreeTypeFace(FreeTypeFace&& other) noexcept
    : library_(std::exchange(other.library_, nullptr)), face_(std::exchange(other.face_, nullptr)) {}

FreeTypeFace::~FreeTypeFace() {
  // The face goes first: FT_Done_FreeType frees the faces its library still has, and this one
  // would then be freed twice.
  if (face_ != nullptr) FT_Done_Face(face_);
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

std::expected<FreeTypeFace, std::string> FreeTypeFace::open(std::span<const std::uint8_t> bytes,
                                                            std::uint32_t index) {
  // FreeType reads the bits above the low 16 as a named instance.
  if (index > 0x7FFF) return std::unexpected(std::string("face index out of range"));
  FT_Library library = nullptr;
  if (const FT_Error error = FT_Init_FreeType(&library); error != 0)
    return std::unexpected(error_text(error));
  FT_Face face = nullptr;
  const FT_Error error = FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()),
                                            static_cast<FT_Long>(index), &face);
  if (error != 0) {
    FT_Done_FreeType(library);
    return std::unexpected(error_text(error));
  }
  return FreeTypeFace(library, face);
}

std::optional<std::vector<std::uint8_t>> FreeTypeFace::table(std::uint32_t tag) const {
  FT_ULong length = 0;
  // A null buffer with length 0 asks only for the table's size.
  if (FT_Load_Sfnt_Table(face_, tag, 0, nullptr, &length) != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(length);
  if (length > 0 && FT_Load_Sfnt_Table(face_, tag, 0, bytes.data(), &length) != 0) return std::nullopt;
  return bytes;
}

std::uint16_t FreeTypeFace::weight() const {
  const auto os2 = table(table_tag('O', 'S', '/', '2'));
  // The class lies in bytes 4 and 5, hence the 6: 0x02 0xBC reads as 700.
  return os2 && os2->size() >= 6 ? read_u16(*os2, 4) : 400;
}

std::pair<float, float> FreeTypeFace::outline_extent(char32_t first, char32_t last) const {
  FT_Pos top = 0;
  FT_Pos bottom = 0;
  if (face_->units_per_EM == 0) return {0.0f, 0.0f};
  for (char32_t c = first; c <= last; ++c) {
    const FT_UInt glyph = FT_Get_Char_Index(face_, c);
    if (glyph == 0 ||
        FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
      continue;
    if (face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face_->glyph->outline.n_points == 0) continue;
    FT_BBox box;
    if (FT_Outline_Get_BBox(&face_->glyph->outline, &box) != 0) continue;
    top = std::max(top, box.yMax);
    bottom = std::min(bottom, box.yMin);
  }
  // Unscaled outlines are in font units: a top of 1400 at 2000 units per em gives 0.7.
  const auto em = static_cast<float>(face_->units_per_EM);
  return {static_cast<float>(top) / em, static_cast<float>(bottom) / em};
}

}  // namespace vakro::ui
