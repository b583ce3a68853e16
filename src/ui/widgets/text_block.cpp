#include "ui/widgets/text_block.h"

#include <algorithm>

#include "text/bidi/arabic_shaping.h"
#include "text/bidi/bidi.h"

namespace vakro::ui {
TextBlock layout_shaped_text(GuiContext& context, std::string_view text, const TextFormat& format) {
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return layout_text(context, text, format);
  // Decoded here, so an ill-formed byte is one U+FFFD and never takes a
  // character after it along.
  std::u32string characters = text::decode_utf8(text);
  if (std::any_of(characters.begin(), characters.end(), [](char32_t c) { return c >= 0x0600; })) {
    characters = text::arabic_display_form(characters);
  }
  return layout_text(context, text::encode_utf8(characters), format);
}

SharedTextBlock layout_text_block(GuiContext& context, std::string_view text, float size,
                                  const FontFamily& family, float letter_spacing) {
  return std::make_shared<const TextBlock>(
      layout_shaped_text(context, text, TextFormat::of({size, family}, letter_spacing)));
}

}  // namespace vakro::ui
