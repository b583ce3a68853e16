#include "ui/toolkit/font_definitions.h"

#include <algorithm>
#include <mutex>

#include "base/unicode.h"
#include "text/bidi/arabic_shaping.h"
#include "ui/toolkit/builtin_fonts.h"
#include "ui/toolkit/fallback_fonts.h"
#include "ui/toolkit/font_atlas.h"
#include "ui/toolkit/freetype_face.h"
#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/theme.h"

namespace vakro::ui {
namespace {

bool printable_tag(const std::array<char, 4>& tag) {
  return std::all_of(tag.begin(), tag.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

void add_file(FontDefinitions& definitions, const std::string& name, const char* path) {
  if (auto record = read_font(path)) definitions.fonts.emplace(name, std::move(*record));
}

void append_everywhere(FontDefinitions& definitions, const std::string& name) {
  for (auto& [family, list] : definitions.families) list.push_back(name);
}

int weight_of(const FontRecord& record) {
  const auto bytes = record.load();
  if (!bytes) return 400;
  const auto face = FreeTypeFace::open(bytes->bytes, bytes->face_index);
  return face ? face->weight() : 400;
}

// Each family's Arabic is the heaviest not heavier than its own font, so
// bold beside bold Latin: the regular read thin and grey there, and the
// bold beside a semibold Latin reads heavier than it.
void append_arabic(FontDefinitions& definitions, const FallbackFonts& fallbacks) {
  definitions.fonts.insert_or_assign("Arabic", *fallbacks.arabic);
  definitions.glyph_sets["Arabic"] = GlyphSet::Arabic;
  if (!fallbacks.arabic_bold) return append_everywhere(definitions, "Arabic");
  definitions.fonts.insert_or_assign("Arabic-Bold", *fallbacks.arabic_bold);
  definitions.glyph_sets["Arabic-Bold"] = GlyphSet::Arabic;
  const int regular = weight_of(*fallbacks.arabic);
  const int bold = weight_of(*fallbacks.arabic_bold);
  for (auto& [family, list] : definitions.families) {
    const auto own = definitions.fonts.find(list.front());
    const int weight = own == definitions.fonts.end() ? regular : weight_of(own->second);
    list.push_back(weight >= bold && bold > regular ? "Arabic-Bold" : "Arabic");
  }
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
    FontRecord record = FontRecord::built_in(builtin_font_bytes(facts.font));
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
  if (fallbacks.arabic) append_arabic(definitions, fallbacks);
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
  fallbacks.arabic_bold = arabic_bold_fallback_font();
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
  // pane's section icons; ↗: a link's arrow; « »: the quotes of the
  // service messages' Arabic halves.
  return U"\u2699\u27F3\u25A6\u2713\u21BB\u2726\u25CC\u2197\u00AB\u00BB";
}

namespace {

// The columns of a catalogue's lines ("context<TAB>source<TAB>text"),
// comments and blank lines left out.
template <typename Each>
void each_catalogue_text(std::string_view catalogue, std::size_t column, const Each& each) {
  while (!catalogue.empty()) {
    const std::size_t end = catalogue.find('\n');
    std::string_view line = catalogue.substr(0, end);
    catalogue = end == std::string_view::npos ? std::string_view{} : catalogue.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    for (std::size_t i = 0; i < column && !line.empty(); ++i) {
      const std::size_t tab = line.find('\t');
      line = tab == std::string_view::npos ? std::string_view{} : line.substr(tab + 1);
    }
    each(line.substr(0, line.find('\t')));
  }
}

void add_shown(std::u32string& characters, std::string_view text) {
  // As the widgets draw it: Arabic in its shaped forms, format characters gone.
  const std::u32string shown = text::arabic_display_form(unicode::decode_utf8(text));
  characters.insert(characters.end(), shown.begin(), shown.end());
}

// A run-time message's source carries its Arabic after " / " on each line;
// only an Arabic interface shows that half.
void add_source(std::u32string& characters, std::string_view source, bool arabic) {
  if (arabic) return add_shown(characters, source);
  while (!source.empty()) {
    std::size_t end = std::min(source.find('\n'), source.find("\\n"));
    const std::string_view line = source.substr(0, end);
    add_shown(characters, line.substr(0, line.find(" / ")));
    if (end == std::string_view::npos) break;
    source.remove_prefix(end + (source[end] == '\n' ? 1 : 2));
  }
}

void sort_unique(std::u32string& characters) {
  std::sort(characters.begin(), characters.end());
  characters.erase(std::unique(characters.begin(), characters.end()), characters.end());
  std::erase_if(characters, [](char32_t c) { return c < 0x20; });
}

// The English source texts of every catalogue, what an untranslated text
// shows, with or without the Arabic halves.
std::u32string source_characters(bool arabic) {
  std::u32string all;
  for (char32_t c = 0x20; c < 0x7F; ++c) all.push_back(c);
  for (const text::Language& language : text::languages()) {
    each_catalogue_text(language.catalog_text, 1,
                        [&](std::string_view source) { add_source(all, source, arabic); });
  }
  return all;
}

}  // namespace

std::u32string interface_characters(const text::Language& language) {
  static std::mutex mutex;
  static std::map<std::string_view, std::u32string> cache;  // by code: the rows live as long as the process
  const std::lock_guard lock(mutex);
  auto [found, fresh] = cache.try_emplace(language.code);
  if (fresh) {
    std::u32string characters = source_characters(text::is_arabic_code(language.code));
    each_catalogue_text(language.catalog_text, 2,
                        [&](std::string_view shown) { add_shown(characters, shown); });
    sort_unique(characters);
    // Kept for the process: a few hundred characters, not the room that
    // held every text of every catalogue.
    characters.shrink_to_fit();
    found->second = std::move(characters);
  }
  return found->second;
}

std::u32string shown_characters(std::span<const std::string> texts) {
  std::u32string characters;
  for (const std::string& text : texts) add_shown(characters, text);
  sort_unique(characters);
  return characters;
}

bool install_fonts(GuiContext& context, const text::Language* cjk_language) {
  return install_fonts(context, cjk_language, machine_fallbacks(cjk_language));
}

bool install_fonts(GuiContext& context, const text::Language* cjk_language, const FallbackFonts& fallbacks) {
  context.font_store().declare_fonts(launcher_fonts());
  context.require_glyphs(launcher_symbols());
  // Every language shows the English texts it has no translation for.
  context.require_glyphs(interface_characters(text::english()));
  const bool asked = cjk_language != nullptr && cjk_language->cjk_script != text::CjkScript::None;
  if (asked && fallbacks.cjk) context.require_glyphs(interface_characters(*cjk_language));
  context.set_fonts(launcher_font_definitions(fallbacks));
  return !asked || fallbacks.cjk.has_value();
}

void expect_interface(GuiContext& context, const text::Language& language,
                      std::span<const std::string> texts) {
  // Without its script's font a Chinese or Japanese interface shows in English.
  if (language.cjk_script == text::CjkScript::None || add_cjk_fallback_font(language))
    context.require_glyphs(interface_characters(language));
  context.require_glyphs(shown_characters(texts));
}

}  // namespace vakro::ui
