/*
 * Describes the built-in fonts in one static table and finds their embedded bytes through the
 * names in it.
 */
#include "ui/toolkit/builtin_fonts.h"

#include <cstdlib>
#include <string>

#include "embedded_fonts.h"

namespace vakro::ui {

// Rows must follow the enum's order, because builtin_font_bytes uses the enum value as index. The
// name is also the file's: "GeistMono-Bold" is looked up as "GeistMono-Bold.ttf", and a name
// without embedded bytes ends the program.
std::span<const BuiltinFontFacts, kBuiltinFontCount> builtin_fonts() {
  static constexpr std::array<BuiltinFontFacts, kBuiltinFontCount> kFonts{{
      {BuiltinFont::Inter, "Inter", "", false},
      {BuiltinFont::InterMedium, "Inter-Medium", "medium", false},
      {BuiltinFont::InterSemiBold, "Inter-SemiBold", "semibold", false},
      {BuiltinFont::ArchivoDisplay, "Archivo-Display", "display", false},
      {BuiltinFont::GeistMono, "GeistMono", "", true},
      {BuiltinFont::GeistMonoMedium, "GeistMono-Medium", "mono", false},
      {BuiltinFont::GeistMonoBold, "GeistMono-Bold", "mono-bold", false},
  }};
  return kFonts;
}

std::span<const std::uint8_t> builtin_font_bytes(BuiltinFont font) {
  const auto name = std::string(builtin_fonts()[static_cast<std::size_t>(font)].name) + ".ttf";
  const auto bytes = embedded_fonts::find(name);
  if (!bytes) std::abort();  // the build embeds all seven
  return *bytes;
}

}  // namespace vakro::ui
