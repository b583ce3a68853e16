#include "ui/toolkit/fallback_fonts.h"

#include <algorithm>
#include <memory>

#include "base/ascii.h"
#include "base/log.h"
#include "platform/font_files.h"
#include "ui/toolkit/builtin_fonts.h"
#include "ui/toolkit/font_coverage.h"
#include "ui/toolkit/freetype_face.h"

namespace vakro::ui {
namespace {

struct ScriptFacts {
  std::string_view name;
  std::string_view looked_for;
  std::vector<std::pair<std::string_view, std::string_view>> windows_files;  // file, family
  std::string_view fontconfig_family;
};

const ScriptFacts& script_facts(text::CjkScript script) {
  static const ScriptFacts chinese{
      "Chinese",
      "PingFang SC, Hiragino Sans GB, Heiti SC, Microsoft YaHei, SimSun, Noto Sans CJK SC and WenQuanYi",
      {{"msyh.ttc", "Microsoft YaHei"}, {"simsun.ttc", "SimSun"}},
      "Noto Sans CJK SC"};
  static const ScriptFacts japanese{
      "Japanese",
      "Hiragino Sans, Yu Gothic, Meiryo, MS Gothic, Noto Sans CJK JP, Noto Sans JP, IPAGothic and "
      "TakaoGothic",
      {{"YuGothR.ttc", "Yu Gothic"}, {"meiryo.ttc", "Meiryo"}, {"msgothic.ttc", "MS Gothic"}},
      "Noto Sans CJK JP"};
  return script == text::CjkScript::Japanese ? japanese : chinese;
}

}  // namespace

std::expected<FontRecord, std::error_code> map_font(const std::filesystem::path& path) {
  auto mapped = platform::map_font_file(path, kMaxFontFileBytes);
  if (!mapped) return std::unexpected(mapped.error());
  auto kept = std::make_shared<const platform::MappedFile>(std::move(*mapped));
  const std::span<const std::uint8_t> view = kept->bytes();
  FontRecord record = FontRecord::held(std::move(kept), view, path.string());
  record.file_backed = true;
  return record;
}

FontSearchEnvironment machine_font_environment() {
  return {.environment = platform::process_environment(), .system_font_files = platform::system_font_files};
}

std::optional<std::filesystem::path> windows_folder(const platform::EnvironmentLookup& environment) {
  const auto root = environment("SystemRoot");
  if (!root || root->empty()) return std::nullopt;
  std::filesystem::path path(*root);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::vector<std::filesystem::path> arabic_candidates(const platform::EnvironmentLookup& environment) {
  std::vector<std::filesystem::path> paths;
  if (const auto windows = windows_folder(environment)) {
    paths.push_back(*windows / "Fonts" / "tahoma.ttf");
    paths.push_back(*windows / "Fonts" / "segoeui.ttf");
  }
  for (const char* path :
       {"/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
        "/usr/share/fonts/opentype/noto/NotoSansArabic-Regular.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/System/Library/Fonts/Supplemental/Arial.ttf",
        "/System/Library/Fonts/Supplemental/Al Nile.ttc"}) {
    paths.emplace_back(path);
  }
  return paths;
}

std::optional<FontRecord> find_arabic_fallback_font(const std::vector<std::filesystem::path>& candidates) {
  for (const auto& path : candidates) {
    auto record = map_font(path);
    if (!record) continue;
    auto faces = scan_font_coverage(record->bytes);
    if (!faces) continue;
    const auto face = std::find_if(faces->begin(), faces->end(), [](const FontFaceInfo& info) {
      return info.covers(CoverageScript::Arabic);
    });
    if (face == faces->end()) continue;
    record->face_index = face->face_index;
    return std::move(*record);
  }
  return std::nullopt;
}

const std::optional<FontRecord>& arabic_fallback_font() {
  static const std::optional<FontRecord> font =
      find_arabic_fallback_font(arabic_candidates(platform::process_environment()));
  return font;
}

std::filesystem::path bold_sibling(const std::filesystem::path& regular) {
  static const std::map<std::string, std::string, std::less<>> bold_of{
      {"tahoma.ttf", "tahomabd.ttf"},
      {"segoeui.ttf", "segoeuib.ttf"},
      {"NotoSansArabic-Regular.ttf", "NotoSansArabic-Bold.ttf"},
      {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
      {"Arial.ttf", "Arial Bold.ttf"},
  };
  const auto found = bold_of.find(regular.filename().string());
  return found == bold_of.end() ? regular : regular.parent_path() / found->second;
}

std::optional<FontRecord> find_arabic_bold_font(const FontRecord& regular) {
  if (regular.origin.empty()) return std::nullopt;
  const std::filesystem::path path = bold_sibling(regular.origin);
  FontRecord record = regular;
  if (path != regular.origin) {
    auto mapped = map_font(path);
    if (!mapped) return std::nullopt;
    record = std::move(*mapped);
  }
  auto faces = scan_font_coverage(record.bytes);
  if (!faces) return std::nullopt;
  const auto face = std::find_if(faces->begin(), faces->end(), [](const FontFaceInfo& info) {
    return info.covers(CoverageScript::Arabic) && info.weight >= 600;
  });
  if (face == faces->end()) return std::nullopt;
  record.face_index = face->face_index;
  return record;
}

const std::optional<FontRecord>& arabic_bold_fallback_font() {
  static const std::optional<FontRecord> font = [] {
    const auto& regular = arabic_fallback_font();
    return regular ? find_arabic_bold_font(*regular) : std::nullopt;
  }();
  return font;
}

std::pair<float, float> vertical_metrics(std::span<const std::uint8_t> bytes, std::uint32_t face_index) {
  auto face = FreeTypeFace::open(bytes, face_index);
  if (!face) return {0.0f, 0.0f};
  const auto head = face->table(table_tag('h', 'e', 'a', 'd'));
  const float units = head && head->size() >= 54 ? read_u16(*head, 18) : 0.0f;
  const auto os2 = face->table(table_tag('O', 'S', '/', '2'));
  const bool has_os2 = os2 && os2->size() >= 78;
  float ascent = 0, descent = 0, gap = 0;
  auto typographic = [&] {
    ascent = read_i16(*os2, 68);
    descent = read_i16(*os2, 70);
    gap = read_i16(*os2, 72);
  };
  if (has_os2 && (read_u16(*os2, 62) & 0x80) != 0) {
    typographic();
  } else {
    const auto hhea = face->table(table_tag('h', 'h', 'e', 'a'));
    if (hhea && hhea->size() >= 36) {
      ascent = read_i16(*hhea, 4);
      descent = read_i16(*hhea, 6);
      gap = read_i16(*hhea, 8);
    }
    if (ascent == 0 && descent == 0 && has_os2) {
      if (read_i16(*os2, 68) == 0 && read_i16(*os2, 70) == 0) {
        ascent = read_u16(*os2, 74);
        descent = -static_cast<float>(read_u16(*os2, 76));
      } else {
        typographic();
      }
    }
  }
  if (units == 0) return {0.0f, 0.0f};
  return {ascent / units, (ascent - descent + gap) / units};
}

std::optional<std::uint32_t> choose_face(std::span<const std::uint8_t> bytes, std::string_view family) {
  std::optional<std::uint32_t> remembered;
  for (std::uint32_t index = 0; index < kMaxCollectionFaces; ++index) {
    auto face = FreeTypeFace::open(bytes, index);
    if (!face) break;
    auto families = face_names(face->get(), 16);
    for (auto& name : face_names(face->get(), 1)) families.push_back(std::move(name));
    const bool matches = std::any_of(families.begin(), families.end(), [&](const std::string& name) {
      return vakro::equals_ignoring_ascii_case(name, family);
    });
    if (!matches) continue;
    auto styles = face_names(face->get(), 17);
    for (auto& name : face_names(face->get(), 2)) styles.push_back(std::move(name));
    if (std::any_of(styles.begin(), styles.end(), [](const std::string& name) {
          return vakro::equals_ignoring_ascii_case(name, "regular");
        })) {
      return index;
    }
    if (!remembered) remembered = index;
  }
  return remembered;
}

std::vector<CjkCandidate> CjkFontCache::candidates(text::CjkScript script) const {
  std::vector<CjkCandidate> list;
  if (script == text::CjkScript::None) return list;
  const ScriptFacts& facts = script_facts(script);
  if (const auto windows = windows_folder(environment_.environment)) {
    for (const auto& [file, family] : facts.windows_files) {
      list.push_back({*windows / "Fonts" / file, std::string(family)});
    }
  }
  if (environment_.ask_fontconfig && environment_.system_font_files) {
    for (auto& path : environment_.system_font_files(facts.fontconfig_family)) {
      list.push_back({std::move(path), std::string(facts.fontconfig_family)});
    }
  }
  return list;
}

std::optional<FontRecord> CjkFontCache::font_for(const text::Language& language) {
  const std::lock_guard lock(mutex_);
  if (const auto found = fonts_.find(language.code); found != fonts_.end()) return found->second;
  std::optional<FontRecord> font;
  if (language.cjk_script != text::CjkScript::None) {
    const ScriptFacts& facts = script_facts(language.cjk_script);
    for (const auto& candidate : candidates(language.cjk_script)) {
      const std::string shown = candidate.path.string();
      FontRecord file;
      if (const auto known = files_.find(candidate.path); known != files_.end()) {
        file = known->second;
      } else {
        const auto facts_of_file = platform::file_facts(candidate.path);
        if (!facts_of_file || !facts_of_file->regular) continue;
        if (facts_of_file->size > kMaxFontFileBytes) {
          log::warn(kCjkFontTarget, "{} is too large to load as a font ({} bytes)", shown,
                    facts_of_file->size);
          continue;
        }
        auto mapped = map_font(candidate.path);
        if (!mapped) {
          log::warn(kCjkFontTarget, "couldn't read {}: {}", shown, mapped.error().message());
          continue;
        }
        file = std::move(*mapped);
      }
      const auto face = choose_face(file.bytes, candidate.family);
      if (!face) {
        log::debug(kCjkFontTarget, "no {} face in {}", candidate.family, shown);
        continue;
      }
      files_.emplace(candidate.path, file);
      log::info(kCjkFontTarget, "{} text uses {} from {} (face {})", facts.name, candidate.family, shown,
                *face);
      const float inter_height = vertical_metrics(builtin_font_bytes(BuiltinFont::Inter), 0).second;
      const float height = vertical_metrics(file.bytes, *face).second;
      FontRecord record = std::move(file);
      record.face_index = *face;
      record.variations = {{{'w', 'g', 'h', 't'}, 400.0f}};
      // Its line box centred on Inter's. The atlas stands a fallback's
      // glyphs on the family's own baseline already, so the two faces'
      // ascents take no part: shifted by them too, ideographs stood above
      // the Latin text's centre line in every button.
      record.tweak.y_offset_factor = (height - inter_height) / 2.0f;
      font = std::move(record);
      break;
    }
    if (!font)
      log::warn(kCjkFontTarget, "no {} font found on this system (looked for {})", facts.name,
                facts.looked_for);
  }
  fonts_.emplace(std::string(language.code), font);
  return font;
}

std::optional<FontRecord> add_cjk_fallback_font(const text::Language& language) {
  static CjkFontCache cache(machine_font_environment());
  return cache.font_for(language);
}

}  // namespace vakro::ui
