#pragma once
// Tooltips and link opening for the widgets. Window thread only.
#include <string_view>

#include "ui/toolkit/ui.h"

namespace vakro::ui {

// Once `response` was hovered for the style's tooltip delay: the text in a
// box beside the pointer, in the tooltip layer, entered into the
// accessibility record as a label. Several tooltips of one pass stack
// downwards.
void show_tooltip(const Response& response, std::string_view text);
// The same for text that may mix Arabic with Latin letters: one row per
// line at least, each line laid out in `rtl`'s paragraph direction and the
// rows aligned to the right edge when `rtl`.
void show_bidi_tooltip(const Response& response, std::string_view text, bool rtl);

// Asks the window host to open `url` in the browser: only absolute http:
// and https: addresses, passed to the desktop's opener as one argument.
// Anything else is logged and not opened; false then.
bool open_link(GuiContext& context, std::string_view url);

inline constexpr std::string_view kWidgetsLogTarget = "brusvorn_launcher_ui::widgets";

}  // namespace vakro::ui
