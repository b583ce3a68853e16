#pragma once
// The one-time notice that closing the window keeps the launcher in the tray.
#include <cstdint>
#include "ui/toolkit/ui.h"

namespace vakro::ui::frame {

enum class TrayNoticeChoice : std::uint8_t { Acknowledged = 0, StopKeepingInTray = 1, Undecided = 2 };

// Draws the notice for this frame; changes no state itself.
[[nodiscard]] TrayNoticeChoice show_tray_notice(Ui& root);

}  // namespace vakro::ui::frame
