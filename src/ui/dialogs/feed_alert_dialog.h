#pragma once
// An alert of the release-information feed, acknowledged with "OK".
#include <optional>
#include <string>
#include <string_view>

#include "ui/toolkit/colour.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

// One frame inside the dialog frame; `dismiss` is set by "OK".
void feed_alert_dialog(Ui& ui, std::string_view title, std::string_view body,
                       const std::optional<std::string>& link, Colour title_colour, Colour body_colour,
                       bool& dismiss);

}  // namespace vakro::ui::dialogs
