/*
 * Draws each line that is not blank as one trimmed label in the body font, with `not_arabic`
 * deciding both the reading direction and the side.
 */
#include "ui/widgets/notes_text.h"

#include "base/unicode.h"
#include "text/bilingual_text.h"
#include "ui/widgets/bidi_label.h"

namespace vakro::ui {

void render_notes_text(Ui& ui, std::string_view text, bool not_arabic) {
  const FontId body = ui.style().font(TextStyle::Body);
  for (const std::string_view line : text::split_lines(text)) {
    const std::string_view trimmed = unicode::trim_white_space(line);
    if (trimmed.empty()) continue;
    bidi_label(ui, trimmed, !not_arabic, body, LabelTone::Normal, not_arabic ? Align::Left : Align::Right);
  }
}

}  // namespace vakro::ui
