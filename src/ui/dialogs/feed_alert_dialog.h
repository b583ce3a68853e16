#pragma once
// An alert of the release-information feed, acknowledged with "OK".
#include <optional>
#include <string>
#include <string_view>

#include "ui/state/view_context.h"
#include "ui/toolkit/colour.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

inline constexpr float kFeedAlertMaxWidth = 440;

// One frame inside the dialog frame; `dismiss` is set by "OK".
void feed_alert_dialog(Ui& ui, const state::ViewContext& world, std::string_view title, std::string_view body,
                       const std::optional<std::string>& link, Colour title_colour, Colour body_colour,
                       bool& dismiss);

// "OK" rightmost at the right edge and, with a link, "Open link", which
// opens it and keeps the alert.
void feed_alert_buttons(Ui& ui, bool& dismiss, const std::optional<std::string>& link);

}  // namespace vakro::ui::dialogs
