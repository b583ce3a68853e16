/*
 * Finds out what a font file offers. scan_font_coverage counts the faces in the bytes and calls
 * describe_face on each, which opens the face and gathers its names, table facts, weight and
 * scripts. Names go through face_names and decode_name, which turn raw records into UTF-8 or drop
 * them. Scripts are judged by looking up sample characters in the face's Unicode character maps,
 * so one missing sample leaves a script out.
 */
#include "ui/toolkit/font_coverage.h"

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>

#include "base/unicode.h"
#include "ui/toolkit/freetype_face.h"

namespace vakro::ui {
namespace {

// Indexed by CoverageScript. An empty entry means the samples come from the code point ranges in
// all_samples; a filled one replaces whatever the ranges gave.
constexpr std::array<std::u32string_view, kCoverageScriptCount> kSampleTexts{
    U"",
    U"",
    U"",
    U"",
    U"",
    U"",
    U"",
    U"",
    U"",
    U"அஆஇஈஉஊஎஏஐஒஓஔகஙசஞடணதநபமயரலவழளறன",
    U"",
    U"一二三人大中日月山水木火土上下天",
    U"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをんアイウエオ"
    U"カキクケコ",
    U"가나다라마바사아자차카타파하한국어",
};

void add_range(std::u32string& out, char32_t first, char32_t last,
               std::initializer_list<char32_t> except = {}) {
  for (char32_t c = first; c <= last; ++c) {
    if (std::find(except.begin(), except.end(), c) == except.end()) out.push_back(c);
  }
}

// Built once, on the first call, and never changed, so the spans script_samples hands out stay
// valid. Every script needs at least one sample: covered_scripts tests with all_of, which is true
// for an empty list.
const std::array<std::u32string, kCoverageScriptCount>& all_samples() {
  static const std::array<std::u32string, kCoverageScriptCount> samples = [] {
    std::array<std::u32string, kCoverageScriptCount> s;
    add_range(s[0], U'A', U'Z');
    add_range(s[0], U'a', U'z');
    add_range(s[1], 0x0621, 0x063A);
    add_range(s[1], 0x0641, 0x064A);
    add_range(s[2], 0x05D0, 0x05EA);
    // U+03A2 is unassigned; as a sample it would make nearly every font fail Greek. The Bengali
    // exceptions below are left out for the same reason.
    add_range(s[3], 0x0391, 0x03A9, {0x03A2});
    add_range(s[3], 0x03B1, 0x03C9);
    add_range(s[4], 0x0410, 0x044F);
    add_range(s[5], 0x0531, 0x0556);
    add_range(s[6], 0x10D0, 0x10F0);
    add_range(s[7], 0x0905, 0x0939);
    add_range(s[8], 0x0995, 0x09B9, {0x09A9, 0x09B1, 0x09B3, 0x09B4, 0x09B5});
    add_range(s[10], 0x0E01, 0x0E2E);
    for (std::size_t i = 0; i < kCoverageScriptCount; ++i) {
      if (!kSampleTexts[i].empty()) s[i] = kSampleTexts[i];
    }
    return s;
  }();
  return samples;
}

// UTF-16BE to UTF-8; none on an odd length or a lone surrogate.
std::optional<std::string> decode_utf16be(const FT_Byte* data, FT_UInt length) {
  if (length % 2 != 0) return std::nullopt;
  std::string out;
  for (FT_UInt i = 0; i < length; i += 2) {
    char32_t unit = static_cast<char32_t>((data[i] << 8) | data[i + 1]);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 3 >= length) return std::nullopt;
      const char32_t low = static_cast<char32_t>((data[i + 2] << 8) | data[i + 3]);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i skips the
      // low half, which would otherwise be refused as a lone surrogate.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    }
    unicode::append_utf8(out, unit);
  }
  return out;
}

// Macintosh Roman's upper half, from 0x80.
constexpr std::array<char16_t, 128> kMacRoman{
    0xC4,   0xC5,   0xC7,   0xC9,   0xD1,   0xD6,   0xDC,   0xE1,   0xE0,   0xE2,   0xE4,  0xE3,   0xE5,
    0xE7,   0xE9,   0xE8,   0xEA,   0xEB,   0xED,   0xEC,   0xEE,   0xEF,   0xF1,   0xF3,  0xF2,   0xF4,
    0xF6,   0xF5,   0xFA,   0xF9,   0xFB,   0xFC,   0x2020, 0xB0,   0xA2,   0xA3,   0xA7,  0x2022, 0xB6,
    0xDF,   0xAE,   0xA9,   0x2122, 0xB4,   0xA8,   0x2260, 0xC6,   0xD8,   0x221E, 0xB1,  0x2264, 0x2265,
    0xA5,   0xB5,   0x2202, 0x2211, 0x220F, 0x3C0,  0x222B, 0xAA,   0xBA,   0x3A9,  0xE6,  0xF8,   0xBF,
    0xA1,   0xAC,   0x221A, 0x192,  0x2248, 0x2206, 0xAB,   0xBB,   0x2026, 0xA0,   0xC0,  0xC3,   0xD5,
    0x152,  0x153,  0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0xF7,   0x25CA, 0xFF,  0x178,  0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0xB7,   0x201A, 0x201E, 0x2030, 0xC2,  0xCA,   0xC1,
    0xCB,   0xC8,   0xCD,   0xCE,   0xCF,   0xCC,   0xD3,   0xD4,   0xF8FF, 0xD2,   0xDA,  0xDB,   0xD9,
    0x131,  0x2C6,  0x2DC,  0xAF,   0x2D8,  0x2D9,  0x2DA,  0xB8,   0x2DD,  0x2DB,  0x2C7,
};

std::optional<std::string> decode_name(const FT_SfntName& name) {
  const bool utf16 = name.platform_id == TT_PLATFORM_APPLE_UNICODE ||
                     (name.platform_id == TT_PLATFORM_MICROSOFT &&
                      (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_UCS_4 ||
                       name.encoding_id == TT_MS_ID_SYMBOL_CS));
  if (utf16) return decode_utf16be(name.string, name.string_len);
  if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) {
    std::string out;
    for (FT_UInt i = 0; i < name.string_len; ++i) {
      const FT_Byte byte = name.string[i];
      // The table starts at 0x80, so byte 0x8A reads entry 10, U+00E4; lower bytes are ASCII and
      // pass unchanged.
      unicode::append_utf8(out, byte < 0x80 ? char32_t(byte) : char32_t(kMacRoman[byte - 0x80]));
    }
    return out;
  }
  return std::nullopt;
}

void push_unique(std::vector<std::string>& list, std::string text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

// Microsoft's UCS-4 encoding counts only with subtable format 12 or 13. Symbol maps are refused
// here, although decode_name does read symbol names.
bool is_unicode_subtable(const FT_CharMap map) {
  if (map->platform_id == TT_PLATFORM_APPLE_UNICODE) return true;
  if (map->platform_id != TT_PLATFORM_MICROSOFT) return false;
  if (map->encoding_id == TT_MS_ID_UNICODE_CS) return true;
  if (map->encoding_id == TT_MS_ID_UCS_4) {
    const FT_Long format = FT_Get_CMap_Format(map);
    return format == 12 || format == 13;
  }
  return false;
}

// Tries the scripts in rising id order, which keeps FontFaceInfo::scripts sorted. The lookups
// switch the face's selected map, put back at the end, so nothing else may use the face meanwhile.
std::vector<CoverageScript> covered_scripts(FT_Face face) {
  std::vector<FT_CharMap> maps;
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    const FT_CharMap map = face->charmaps[i];
    const FT_Long format = FT_Get_CMap_Format(map);
    // Format 14 lists variation sequences, not plain characters, so it cannot answer for a single
    // code point; format 8 is passed over too.
    if (format == 8 || format == 14) continue;
    if (is_unicode_subtable(map)) maps.push_back(map);
  }
  std::vector<CoverageScript> scripts;
  if (maps.empty()) return scripts;
  const FT_CharMap previous = face->charmap;
  for (std::size_t id = 0; id < kCoverageScriptCount; ++id) {
    const auto samples = script_samples(static_cast<CoverageScript>(id));
    const bool all = std::all_of(samples.begin(), samples.end(), [&](char32_t c) {
      return std::any_of(maps.begin(), maps.end(), [&](FT_CharMap map) {
        // FT_Get_Char_Index looks only in the selected map, so a failed switch must count as a
        // miss. Glyph 0 means the map lacks the character. Samples may be found in different maps
        // and still add up to a covered script.
        return FT_Set_Charmap(face, map) == 0 && FT_Get_Char_Index(face, c) != 0;
      });
    });
    if (all) scripts.push_back(static_cast<CoverageScript>(id));
  }
  if (previous != nullptr) FT_Set_Charmap(face, previous);
  return scripts;
}

}  // namespace

std::span<const char32_t> script_samples(CoverageScript script) {
  const auto& text = all_samples()[static_cast<std::size_t>(script)];
  return {text.data(), text.size()};
}

bool FontFaceInfo::covers(CoverageScript script) const {
  return std::find(scripts.begin(), scripts.end(), script) != scripts.end();
}

// One pass sorts the matches into two lists, each in record order. A text found in both keeps its
// preferred place, since push_unique ignores the later one.
std::vector<std::string> face_names(FT_Face face, std::uint16_t name_id) {
  std::vector<std::string> preferred;
  std::vector<std::string> others;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name{};
    if (FT_Get_Sfnt_Name(face, i, &name) != 0) break;
    // Ends the walk, as a failed read does, and the names gathered so far are still returned. A
    // record that merely cannot be decoded is skipped instead.
    if (name.platform_id > 4) break;
    if (name.name_id != name_id) continue;
    auto text = decode_name(name);
    if (!text) continue;
    std::string trimmed(unicode::trim_white_space(*text));
    if (trimmed.empty()) continue;
    const bool first = name.platform_id == TT_PLATFORM_APPLE_UNICODE ||
                       (name.platform_id == TT_PLATFORM_MACINTOSH && name.language_id == 0) ||
                       (name.platform_id == TT_PLATFORM_MICROSOFT && name.language_id == 0x0409);
    (first ? preferred : others).push_back(std::move(trimmed));
  }
  std::vector<std::string> names;
  for (auto& text : preferred) push_unique(names, std::move(text));
  for (auto& text : others) push_unique(names, std::move(text));
  return names;
}

std::expected<FontFaceInfo, std::string> describe_face(std::span<const std::uint8_t> bytes,
                                                       std::uint32_t face_index) {
  auto opened = FreeTypeFace::open(bytes, face_index);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const FT_Face face = opened->get();
  FontFaceInfo info;
  info.face_index = face_index;

  // Ids 16 and 17 are the typographic family and style, 1 and 2 the older pair they take
  // precedence over. With "Example Sans" under 16 and "Example Sans Light" under 1, the first
  // becomes the family and the second goes to other_families.
  auto typographic_families = face_names(face, 16);
  auto families = face_names(face, 1);
  auto typographic_styles = face_names(face, 17);
  auto styles = face_names(face, 2);
  auto full_names = face_names(face, 4);
  info.family = !typographic_families.empty() ? typographic_families.front()
                : !families.empty()           ? families.front()
                                              : "Unknown";
  info.style = !typographic_styles.empty() ? typographic_styles.front()
               : !styles.empty()           ? styles.front()
                                           : "Regular";
  info.full_name = !full_names.empty() ? full_names.front() : info.family + " " + info.style;
  // Comes after the family and full name are copied, because it moves texts out of the lists.
  for (auto* list : {&typographic_families, &families}) {
    for (auto& name : *list) {
      if (name != info.family) push_unique(info.other_families, std::move(name));
    }
  }

  const auto os2 = opened->table(table_tag('O', 'S', '/', '2'));
  // The family class takes bytes 30 and 31 and the panose bytes 32 to 41, hence 42. A shorter or
  // absent table leaves both at zero.
  if (os2 && os2->size() >= 42) {
    info.family_class = read_i16(*os2, 30);
    std::copy_n(os2->begin() + 32, 10, info.panose.begin());
  }
  info.scripts = covered_scripts(face);
  info.weight = opened->weight();
  const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  info.monospaced = post != nullptr && post->isFixedPitch != 0;
  // The selection flags are bytes 62 and 63, and bit 0 means italic. Where they are present they
  // decide alone; the post table's angle counts only without them.
  if (os2 && os2->size() >= 64) {
    info.italic = (read_u16(*os2, 62) & 1) != 0;
  } else {
    info.italic = post != nullptr && post->italicAngle != 0;
  }
  return info;
}

std::expected<std::vector<FontFaceInfo>, std::string> scan_font_coverage(
    std::span<const std::uint8_t> bytes, const std::optional<std::filesystem::path>& source_path) {
  std::uint32_t count = 1;
  // A collection declares its face count in bytes 8 to 11, so at least 12 are needed. Anything
  // else is tried as a single face.
  if (bytes.size() > 11 && bytes[0] == 't' && bytes[1] == 't' && bytes[2] == 'c' && bytes[3] == 'f') {
    // A header may declare any count; only as many faces as the file has
    // room for offsets can exist.
    const std::uint64_t room = (bytes.size() - 12) / 4;
    // A 32-byte file has room for (32 - 12) / 4 = 5 offsets, so a declared count of 1000 becomes
    // 5.
    count = static_cast<std::uint32_t>(std::min<std::uint64_t>(read_u32(bytes, 8), room));
  }
  std::vector<FontFaceInfo> faces;
  std::optional<std::string> last_error;
  for (std::uint32_t index = 0; index < count; ++index) {
    auto face = describe_face(bytes, index);
    if (!face) {
      // A face that fails does not hide the others. face_index stays the position in the file:
      // with face 0 broken, the first result can have index 1.
      last_error = std::move(face.error());
      continue;
    }
    face->source_path = source_path;
    faces.push_back(std::move(*face));
  }
  if (!faces.empty()) return faces;
  return std::unexpected(last_error.value_or(std::string()));
}

}  // namespace vakro::ui
