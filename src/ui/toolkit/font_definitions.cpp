#include "ui/toolkit/font_definitions.h"

#include <algorithm>

#include "base/unicode.h"
#include "platform/font_files.h"
#include "ui/toolkit/builtin_fonts.h"
#include "ui/toolkit/fallback_fonts.h"
#include "ui/toolkit/font_atlas.h"
#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/theme.h"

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

namespace {

FallbackFonts machine_fallbacks(const text::Language* cjk_language) {
  FallbackFonts fallbacks;
  if (cjk_language != nullptr) {
    fallbacks.cjk = add_cjk_fallback_font(*cjk_language);
    fallbacks.cjk_glyphs =
        cjk_language->cjk_script == text::CjkScript::Japanese ? GlyphSet::Japanese : GlyphSet::Chinese;
  }
  fallbacks.arabic = arabic_fallback_font();
  return fallbacks;
}

}  // namespace

FontDefinitions launcher_font_definitions(const text::Language* cjk_language) {
  return launcher_font_definitions(machine_fallbacks(cjk_language));
}

std::span<const FontId> launcher_fonts() {
  static const std::vector<FontId> fonts = [] {
    // The theme's text styles first, then the sizes the widgets draw at.
    Style themed = Style::dark();
    apply_style_edits(themed);
    std::vector<FontId> list;
    for (const auto& [style, id] : themed.text_styles) list.push_back(id);
    list.insert(list.end(), {
                                {10.0f, FontFamily::named("mono")},       // badges
                                {11.0f, FontFamily::named("mono")},       // captions, chips, mono texts
                                {11.0f, FontFamily::named("mono-bold")},  // button and tag texts
                                {12.0f, FontFamily::named("medium")},     // the progress bar's label
                                {12.5f, FontFamily::proportional()},      // reading-direction facts
                                {17.0f, FontFamily::proportional()},      // glyph icons
                                // The frame's own sizes (the body's 12 and 14 are text styles).
                                {13.0f, FontFamily::proportional()},  // the sort box's face
                                {15.0f, FontFamily::proportional()},  // the unsigned channel's title
                                {18.0f, FontFamily::proportional()},  // the compact title, the notice's title
                                {20.0f, FontFamily::proportional()},  // the navigation pane's title
                                {14.0f, FontFamily::named("semibold")},  // announcement titles
                                {14.0f, FontFamily::named("medium")},    // the release feed's update line
                                {16.0f, FontFamily::named("display")},   // the app table's names
                                {22.0f, FontFamily::named("display")},   // an app card's name
                                {13.5f, FontFamily::proportional()},     // an app card's second line
                                // The settings' and About page's titles and the About tagline.
                                {24.0f, FontFamily::proportional()},
                                {30.0f, FontFamily::proportional()},
                                {16.0f, FontFamily::proportional()},
                            });
    return list;
  }();
  return fonts;
}

std::u32string_view launcher_symbols() {
  // ⚙ ⟳: the settings and refresh glyph icons; ▦ ✓ ↻ ✦ ◌: the navigation
  // pane's section icons.
  return U"\u2699\u27F3\u25A6\u2713\u21BB\u2726\u25CC";
}

std::u32string language_characters(const text::Language& language) {
  std::u32string characters;
  const std::string_view text = language.catalog_text;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = unicode::next_code_point(text, at);
    if (c >= 0x2E80 && !in_general_ranges(c) && !in_arabic_ranges(c)) characters.push_back(c);
  }
  std::sort(characters.begin(), characters.end());
  characters.erase(std::unique(characters.begin(), characters.end()), characters.end());
  return characters;
}

bool install_fonts(GuiContext& context, const text::Language* cjk_language) {
  return install_fonts(context, cjk_language, machine_fallbacks(cjk_language));
}

bool install_fonts(GuiContext& context, const text::Language* cjk_language, const FallbackFonts& fallbacks) {
  context.declare_fonts(launcher_fonts());
  context.require_glyphs(launcher_symbols());
  // Arabic shows in every interface language (the language picker's
  // "العربية", a repository's Arabic name, the Arabic half of a bilingual
  // text), so its glyphs are there from the first frame on.
  context.require_glyphs(GlyphSet::Arabic);
  const bool asked = cjk_language != nullptr && cjk_language->cjk_script != text::CjkScript::None;
  if (asked && fallbacks.cjk) context.require_glyphs(language_characters(*cjk_language));
  context.set_fonts(launcher_font_definitions(fallbacks));
  return !asked || fallbacks.cjk.has_value();
}

}  // namespace vakro::ui
