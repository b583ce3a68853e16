#pragma once
// A single-line text field: hint text while empty, a steady caret (no
// blinking, so an idle window sleeps), selection by the pointer and by
// Shift with the moving keys, Home and End, Ctrl+Left and Ctrl+Right by
// word, Backspace and Delete, Ctrl+A, C, X and V through the context's
// clipboard, and a maximum length. The text shows in display order through
// the shaped layout, so Arabic reads joined and right to left; the field
// reads in its area's direction. The caret and selection are kept under the
// field's id. Window thread only.
#include <cstddef>
#include <string>
#include <string_view>

#include "ui/toolkit/ui.h"
#include "ui/widgets/text_edit.h"

namespace vakro::ui {

struct TextFieldOptions {
  std::string_view hint = {};
  std::size_t max_length = 2048;  // characters
  float width = 0;                // none: the width left in the area
  float min_height = 0;           // beyond the style's control height
  float padding = 6;              // between the frame and the text, left and right
};

// `label` names the field (its id and its accessibility label); `changed`
// says the text changed this pass.
Response text_field(Ui& ui, std::string& text, std::string_view label, const TextFieldOptions& options = {});

// Whether the keyboard focus is on a text field drawn in the last pass.
[[nodiscard]] bool text_field_focused(const GuiContext& context);

// The field's caret and selection, in characters.
[[nodiscard]] TextCursor text_field_cursor(GuiContext& context, Id field);

}  // namespace vakro::ui
