#include "ui/toolkit/freetype_face.h"

#include FT_TRUETYPE_TABLES_H

#include <fmt/format.h>

#include <utility>

namespace vakro::ui {
namespace {

std::string error_text(FT_Error error) {
  const char* text = FT_Error_String(error);
  if (text != nullptr) return text;
  return fmt::format("FreeType error {}", error);
}

}  // namespace

FreeTypeFace::FreeTypeFace(FreeTypeFace&& other) noexcept
    : library_(std::exchange(other.library_, nullptr)), face_(std::exchange(other.face_, nullptr)) {}

FreeTypeFace::~FreeTypeFace() {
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
  if (FT_Load_Sfnt_Table(face_, tag, 0, nullptr, &length) != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(length);
  if (length > 0 && FT_Load_Sfnt_Table(face_, tag, 0, bytes.data(), &length) != 0) return std::nullopt;
  return bytes;
}

}  // namespace vakro::ui
