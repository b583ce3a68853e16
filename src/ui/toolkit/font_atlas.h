#pragma once
// Dear ImGui's atlas built from font definitions: one merged ImGui font per
// family and size, its sources added in the family's order so the first
// one that has a glyph wins. ImGui 1.86 cannot set variation coordinates;
// each built-in instance is a file of its own, borrowed, never copied.
#include <map>
#include <set>

#include <imgui.h>

#include "ui/toolkit/font_definitions.h"

namespace vakro::ui {

class FontAtlas {
 public:
  // Clears `atlas` and builds `wanted` at `pixels_per_point`. A family
  // without a usable source gets ImGui's built-in font. False when ImGui
  // could not build the atlas (it is then left empty but usable).
  bool build(ImFontAtlas& atlas, const FontDefinitions& definitions, const std::set<FontId>& wanted,
             float pixels_per_point);
  // The font built for exactly this family and size.
  ImFont* find(const FontId& id) const;
  // The same family's nearest size, else any font; null before a build.
  ImFont* nearest(const FontId& id) const;
  const std::set<FontId>& built() const { return built_; }

 private:
  std::map<FontId, ImFont*> fonts_;
  std::set<FontId> built_;
};

[[nodiscard]] const ImWchar* glyph_ranges(GlyphSet set);

}  // namespace vakro::ui
