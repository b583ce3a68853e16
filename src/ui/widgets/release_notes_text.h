#pragma once
// Release notes and plain text blocks drawn from their parsed lines and
// blocks: headings, bullets with their pull-request links, the full
// changelog link and paragraphs, in the palette of the theme in effect.
// Addresses in the notes are outside input: they open only through
// open_link. Window thread only.
#include <string_view>

#include "ui/toolkit/theme.h"
#include "ui/toolkit/ui.h"
#include "ui/widgets/notes_parse.h"

namespace vakro::ui {

// The notes of one release; blank notes say that none were published.
void draw_release_notes(Ui& ui, std::string_view notes);
// Headings, bullets and paragraphs, right to left and at the right edge
// unless `left_to_right`. Nothing for an empty text.
void draw_text_blocks(Ui& ui, std::string_view text, bool left_to_right);
// The room between two rows of a wrapped sized_label, in its text size.
inline constexpr float kSizedLineGap = 0.25f;
// A label in the display family at `size` with tightened letter spacing,
// wrapped to the area's width, its rows kSizedLineGap apart.
Response sized_label(Ui& ui, std::string_view text, float size, Colour colour);
// What sized_label takes in an area `available_width` wide.
[[nodiscard]] Vec2 sized_label_size(GuiContext& context, std::string_view text, float size,
                                    float available_width);

}  // namespace vakro::ui
