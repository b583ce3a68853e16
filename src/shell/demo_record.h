#pragma once
// The demo copy's window record: what the whole-window stories read to find
// and check the widgets they act on. Only the demo executable links it.
#include <filesystem>
#include <string>
#include <vector>

#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/window_host.h"

namespace vakro::shell {

// The record as a JSON array, each widget's rectangle in screen units.
[[nodiscard]] std::string demo_record_json(const std::vector<ui::WidgetRecord>& widgets,
                                           const ui::ScreenPlacement& placement);

// Writes the record after each pass to the file VAKRO_DEMO_A11Y_FILE names,
// replacing it whole; empty when the variable is unset.
[[nodiscard]] ui::PassObserver demo_record_writer();

}  // namespace vakro::shell
