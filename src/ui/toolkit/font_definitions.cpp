#include "ui/toolkit/font_definitions.h"

#include <algorithm>

#include "platform/font_files.h"
#include "ui/toolkit/builtin_fonts.h"
#include "ui/toolkit/fallback_fonts.h"
#include "ui/toolkit/gui_context.h"

namespace vakro::ui {
namespace {

bool printable_tag(const std::array<char, 4>& tag) {
  return std::all_of(tag.begin(), tag.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

void add_file(FontDefinitions& definitions, const std::string& name, const char* path) {
  auto bytes = platform::read_font_file(path, kMaxFontFileBytes);
  if (bytes) definitions.fonts.emplace(name, FontRecord::owned(std::move(*bytes), path));
}

void append_everywhere(FontDefinitions& definitions, const std::string& name) {
  for (auto& [family, list] : definitions.families) list.push_back(name);
}

}  // namespace

FontDefinitions FontDefinitions::toolkit_defaults() {
  // Read once: every call shares the same bytes, so two definitions built
  // from the defaults compare equal.
  static const FontDefinitions defaults = [] {
    FontDefinitions d;
    add_file(d, "DejaVuSans", kDejaVuSansPath);
    add_file(d, "DejaVuSansMono", kDejaVuSansMonoPath);
    auto& proportional = d.families[FontFamily::proportional()];
    auto& monospace = d.families[FontFamily::monospace()];
    if (d.fonts.contains("DejaVuSansMono")) monospace.push_back("DejaVuSansMono");
    if (d.fonts.contains("DejaVuSans")) {
      proportional.push_back("DejaVuSans");
      monospace.push_back("DejaVuSans");
    }
    return d;
  }();
  return defaults;
}

FontDefinitions launcher_font_definitions(const FallbackFonts& fallbacks) {
  FontDefinitions definitions = FontDefinitions::toolkit_defaults();
  const std::vector<std::string> defaults = definitions.families[FontFamily::proportional()];
  for (const BuiltinFontFacts& facts : builtin_fonts()) {
    FontRecord record = FontRecord::borrowed(builtin_font_bytes(facts.font));
    if (!std::all_of(record.variations.begin(), record.variations.end(),
                     [](const Variation& v) { return printable_tag(v.tag); })) {
      continue;
    }
    const std::string name(facts.name);
    definitions.fonts.insert_or_assign(name, std::move(record));
    const FontFamily family = facts.monospace_family ? FontFamily::monospace()
                              : facts.family.empty() ? FontFamily::proportional()
                                                     : FontFamily::named(std::string(facts.family));
    std::vector<std::string> list{name};
    list.insert(list.end(), defaults.begin(), defaults.end());
    definitions.families.insert_or_assign(family, std::move(list));
  }
  if (fallbacks.cjk) {
    definitions.fonts.insert_or_assign("CJK", *fallbacks.cjk);
    definitions.glyph_sets["CJK"] = fallbacks.cjk_glyphs;
    append_everywhere(definitions, "CJK");
  }
  if (fallbacks.arabic) {
    definitions.fonts.insert_or_assign("Arabic", *fallbacks.arabic);
    definitions.glyph_sets["Arabic"] = GlyphSet::Arabic;
    append_everywhere(definitions, "Arabic");
  }
  return definitions;
}

FontDefinitions launcher_font_definitions(const text::Language* cjk_language) {
  FallbackFonts fallbacks;
  if (cjk_language != nullptr) {
    fallbacks.cjk = add_cjk_fallback_font(*cjk_language);
    fallbacks.cjk_glyphs =
        cjk_language->cjk_script == text::CjkScript::Japanese ? GlyphSet::Japanese : GlyphSet::Chinese;
  }
  fallbacks.arabic = arabic_fallback_font();
  return launcher_font_definitions(fallbacks);
}

void install_fonts(GuiContext& context, const text::Language* cjk_language) {
  context.set_fonts(launcher_font_definitions(cjk_language));
}

}  // namespace vakro::ui
