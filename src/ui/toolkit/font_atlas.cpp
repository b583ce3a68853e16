#include "ui/toolkit/font_atlas.h"

#include <imgui_freetype.h>

#include <cmath>
#include <cstdio>

namespace vakro::ui {

const ImWchar* glyph_ranges(GlyphSet set) {
  // Latin, Greek, Cyrillic, punctuation, currency, letter-like symbols,
  // arrows, mathematical and technical signs, shapes, symbols, dingbats.
  static const ImWchar kGeneral[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x1E00, 0x1EFF,
                                     0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100, 0x214F, 0x2190, 0x21FF,
                                     0x2200, 0x22FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x2500, 0x27BF,
                                     0x27F0, 0x27FF, 0x2B00, 0x2BFF, 0xFFFD, 0xFFFD, 0};
  static const ImWchar kArabic[] = {0x0600, 0x06FF, 0x0750, 0x077F, 0x08A0, 0x08FF,
                                    0xFB50, 0xFDFF, 0xFE70, 0xFEFF, 0};
  switch (set) {
    case GlyphSet::General:
      return kGeneral;
    case GlyphSet::Arabic:
      return kArabic;
    case GlyphSet::Chinese:
      return ImGui::GetIO().Fonts->GetGlyphRangesChineseSimplifiedCommon();
    case GlyphSet::Japanese:
      return ImGui::GetIO().Fonts->GetGlyphRangesJapanese();
  }
  return kGeneral;
}

bool FontAtlas::build(ImFontAtlas& atlas, const FontDefinitions& definitions, const std::set<FontId>& wanted,
                      float pixels_per_point) {
  atlas.Clear();
  fonts_.clear();
  built_.clear();
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.TexDesiredWidth = 4096;
  for (const FontId& id : wanted) {
    const float pixels = std::round(id.size * pixels_per_point * 4) / 4;
    ImFont* font = nullptr;
    const auto family = definitions.families.find(id.family);
    if (family != definitions.families.end()) {
      for (const std::string& name : family->second) {
        const auto record = definitions.fonts.find(name);
        if (record == definitions.fonts.end() || record->second.bytes.empty()) continue;
        const auto set = definitions.glyph_sets.find(name);
        ImFontConfig config;
        // The atlas borrows the bytes; the definitions keep them alive.
        config.FontData = const_cast<std::uint8_t*>(record->second.bytes.data());
        config.FontDataSize = static_cast<int>(record->second.bytes.size());
        config.FontDataOwnedByAtlas = false;
        config.FontNo = static_cast<int>(record->second.face_index);
        config.SizePixels = pixels * record->second.tweak.scale;
        config.GlyphOffset.y = std::round(record->second.tweak.y_offset_factor * pixels);
        config.GlyphRanges =
            glyph_ranges(set == definitions.glyph_sets.end() ? GlyphSet::General : set->second);
        config.MergeMode = font != nullptr;
        std::snprintf(config.Name, sizeof config.Name, "%s %.2f", name.c_str(), id.size);
        ImFont* added = atlas.AddFont(&config);
        if (font == nullptr) font = added;
      }
    }
    if (font == nullptr) {
      ImFontConfig config;
      config.SizePixels = pixels;
      font = atlas.AddFontDefault(&config);
    }
    fonts_[id] = font;
    built_.insert(id);
  }
  if (wanted.empty()) atlas.AddFontDefault();
  if (atlas.Build()) return true;
  // A source FreeType refused: fall back to ImGui's own font for everything.
  atlas.Clear();
  fonts_.clear();
  built_.clear();
  atlas.AddFontDefault();
  atlas.Build();
  return false;
}

ImFont* FontAtlas::find(const FontId& id) const {
  const auto found = fonts_.find(id);
  return found == fonts_.end() ? nullptr : found->second;
}

ImFont* FontAtlas::nearest(const FontId& id) const {
  ImFont* best = nullptr;
  float distance = INFINITY;
  for (const auto& [built, font] : fonts_) {
    if (built.family != id.family) continue;
    if (const float d = std::fabs(built.size - id.size); d < distance) {
      distance = d;
      best = font;
    }
  }
  if (best == nullptr && !fonts_.empty()) best = fonts_.begin()->second;
  return best;
}

}  // namespace vakro::ui
