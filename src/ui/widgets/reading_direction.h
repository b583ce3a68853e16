#pragma once
// Texts drawn in the interface's reading direction: a row of short facts
// joined by " · " that runs right to left in the Arabic interface, and a
// notes text in a block aligned to the reading direction. Window thread
// only.
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit/ui.h"

namespace vakro::ui {

inline constexpr std::string_view kFactSeparator = " \u00B7 ";

// The facts of a row; empty pieces count.
[[nodiscard]] std::vector<std::string_view> split_facts(std::string_view text);

void reading_direction_row(Ui& ui, std::string_view text);
void reading_direction_block(Ui& ui, std::string_view text);

}  // namespace vakro::ui
