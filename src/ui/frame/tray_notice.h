#pragma once
// The one-time notice that closing the window keeps the launcher in the
// tray: a modal "vakro-tray-notice" with the launcher's name, the message
// and two choices. Window thread only.
#include <cstdint>
#include <string_view>

#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::frame {

enum class TrayNoticeChoice : std::uint8_t { Acknowledged = 0, StopKeepingInTray = 1, Undecided = 2 };

inline constexpr std::string_view kTrayNoticeId = "vakro-tray-notice";
inline constexpr float kTrayNoticeWidth = 440.0f;

// Draws the notice for this frame; changes no state itself. Esc (while it
// is the topmost modal) or a press on the backdrop counts as "OK".
[[nodiscard]] TrayNoticeChoice show_tray_notice(Ui& root, const state::ViewContext& world);

}  // namespace vakro::ui::frame
