#pragma once
// The font registry and the families: which fonts exist (by name) and, per
// family, the ordered fonts tried for a character, the first one that has
// it winning. install_fonts builds the launcher's definitions.
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "text/language.h"
#include "ui/toolkit/font_id.h"
#include "ui/toolkit/font_record.h"

namespace vakro::ui {

class GuiContext;

// The script a font is registered for: the general ranges, or the ranges
// of a fallback that the atlas holds only when texts need them.
enum class GlyphSet : std::uint8_t { General, Arabic, Chinese, Japanese };

struct FontDefinitions {
  std::map<std::string, FontRecord> fonts;
  std::map<std::string, GlyphSet> glyph_sets;  // absent: General
  std::map<FontFamily, std::vector<std::string>> families;
  bool operator==(const FontDefinitions&) const = default;

  // The toolkit's defaults: "DejaVuSans" heads the proportional family and
  // "DejaVuSansMono" the monospace one, followed by "DejaVuSans", which
  // also draws symbols such as "⚙" and "⟳". A font file that cannot be read
  // is left out, and so is one that later no longer serves.
  static FontDefinitions toolkit_defaults();
};

inline constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuSansMonoPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The launcher's definitions: the seven built-in instances heading their
// families, each followed by the default proportional list, then "CJK" when
// `cjk_language` has a Chinese or Japanese fallback, then "Arabic" when the
// machine has one, or "Arabic-Bold" where the machine has its bold and the
// family's own font is at least as heavy.
[[nodiscard]] FontDefinitions launcher_font_definitions(const text::Language* cjk_language);

// The same from given fallbacks.
struct FallbackFonts {
  std::optional<FontRecord> cjk;
  GlyphSet cjk_glyphs = GlyphSet::Chinese;
  std::optional<FontRecord> arabic;
  std::optional<FontRecord> arabic_bold;  // only beside `arabic`
};
[[nodiscard]] FontDefinitions launcher_font_definitions(const FallbackFonts& fallbacks);

// The families and sizes the launcher's window draws with: the theme's text
// styles and the widgets' own sizes, declared before the first pass. A view
// adds its own here, so the first atlas holds every font the window uses.
[[nodiscard]] std::span<const FontId> launcher_fonts();

// The symbols the launcher draws beyond the general ranges (Latin, Greek,
// Cyrillic, punctuation, arrows), asked for before the first pass. A view
// adds its own here.
[[nodiscard]] std::u32string_view launcher_symbols();

// The characters an interface in `language` writes, as they are drawn
// (Arabic in its shaped forms): printable ASCII, the English source texts
// (shown wherever a translation is missing) and the language's own texts,
// sorted, each once.
[[nodiscard]] std::u32string interface_characters(const text::Language& language);
// The characters the texts show, as drawn; sorted, each once.
[[nodiscard]] std::u32string shown_characters(std::span<const std::string> texts);

// Declares the launcher's fonts and symbols, asks that every font hold the
// characters of the English texts, and of the Chinese or Japanese
// language's texts with its fallback, and installs the launcher's
// definitions, whose atlas starts building at once. Any other character
// comes when a text needs it (the Arabic of an Arabic name in an English
// interface, say), in the font that text is drawn in. False when
// `cjk_language` asks for a Chinese or Japanese font and none was found;
// the other fonts are installed all the same.
bool install_fonts(GuiContext& context, const text::Language* cjk_language);
// The same with the fallbacks found beforehand.
bool install_fonts(GuiContext& context, const text::Language* cjk_language, const FallbackFonts& fallbacks);

// The window's first texts are in `language` (English for a Chinese or
// Japanese one whose font the machine lacks) and include `texts` (the
// catalogue's names): every font holds their characters from the next
// atlas on. Called before install_fonts, the first atlas has them.
void expect_interface(GuiContext& context, const text::Language& language,
                      std::span<const std::string> texts);

}  // namespace vakro::ui
