#pragma once
// The seven font instances built into the program, in the order they are
// registered; their bytes stay in the program's read-only data.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vakro::ui {

enum class BuiltinFont : std::uint8_t {
  Inter,
  InterMedium,
  InterSemiBold,
  ArchivoDisplay,
  GeistMono,
  GeistMonoMedium,
  GeistMonoBold,
};
inline constexpr std::size_t kBuiltinFontCount = 7;

struct BuiltinFontFacts {
  BuiltinFont font;
  std::string_view name;    // the registry's name, and the file's
  std::string_view family;  // the family it heads; empty for the proportional one
  bool monospace_family;    // heads the monospace family
};

[[nodiscard]] std::span<const BuiltinFontFacts, kBuiltinFontCount> builtin_fonts();
[[nodiscard]] std::span<const std::uint8_t> builtin_font_bytes(BuiltinFont font);

}  // namespace vakro::ui
