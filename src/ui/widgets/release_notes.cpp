/*
 * Answers with fixed results whatever the input is: no parsed lines or blocks, the label "#",
 * nothing painted, and a label of zero size.
 */
#include "ui/widgets/release_notes.h"

namespace vakro::ui {

std::vector<NoteLine> parse_release_notes(std::string_view) { return {}; }

std::string pull_link_label(std::string_view) { return "#"; }

std::vector<NoteBlock> parse_text_blocks(std::string_view) { return {}; }

void draw_release_notes(Ui&, std::string_view) {}

void draw_text_blocks(Ui&, std::string_view, bool) {}

Response sized_label(Ui& ui, std::string_view, float, Colour) { return ui.allocate_exact_size({0, 0}, Sense::hover()).second; }

}  // namespace vakro::ui
