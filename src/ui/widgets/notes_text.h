#pragma once
// Release notes drawn as labels in the reading direction: one label per
// line that has more than white space, right to left and right-aligned
// unless `not_arabic`. The library views' full renderer (headings, bullets,
// paragraphs) takes this one's place. Window thread only.
#include <string_view>

#include "ui/toolkit/ui.h"

namespace vakro::ui {

void render_notes_text(Ui& ui, std::string_view text, bool not_arabic);

}  // namespace vakro::ui
