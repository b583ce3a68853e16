#pragma once
// Describes every face of a font file or collection: names, style, weight,
// classification, and which of fourteen scripts its character map covers
// completely, judged by sample characters. FreeType parses; nothing is
// rendered. Any thread.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace vakro::ui {

enum class CoverageScript : std::uint8_t {
  Latin,
  Arabic,
  Hebrew,
  Greek,
  Cyrillic,
  Armenian,
  Georgian,
  Devanagari,
  Bengali,
  Tamil,
  Thai,
  Han,
  Kana,
  Hangul,
};
inline constexpr std::size_t kCoverageScriptCount = 14;

// The sample code points a face must map to cover the script.
[[nodiscard]] std::span<const char32_t> script_samples(CoverageScript script);

struct FontFaceInfo {
  std::string family;
  std::string style;
  std::string full_name;
  std::vector<std::string> other_families;
  std::optional<std::filesystem::path> source_path;
  std::vector<CoverageScript> scripts;  // sorted by id
  std::uint32_t face_index = 0;
  std::int16_t family_class = 0;
  std::array<std::uint8_t, 10> panose{};
  std::uint16_t weight = 400;
  bool monospaced = false;
  bool italic = false;

  bool covers(CoverageScript script) const;
};

// The faces that parse, in face order; fails with the last face's error
// when none does (an empty text when the file declares no face at all).
[[nodiscard]] std::expected<std::vector<FontFaceInfo>, std::string> scan_font_coverage(
    std::span<const std::uint8_t> bytes,
    const std::optional<std::filesystem::path>& source_path = std::nullopt);

[[nodiscard]] std::expected<FontFaceInfo, std::string> describe_face(std::span<const std::uint8_t> bytes,
                                                                     std::uint32_t face_index);

// The face's texts of one name id: the English and Unicode records first,
// then the others, each text once, trimmed, none empty.
[[nodiscard]] std::vector<std::string> face_names(FT_Face face, std::uint16_t name_id);

}  // namespace vakro::ui
