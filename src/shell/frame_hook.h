#pragma once
// A minimal window frame until the main window's frame is built: the
// background, the display name and the one-time close-to-tray notice with
// its two buttons.
#include <cstdint>

#include "ui/state/launcher_app.h"
#include "ui/state/shell_hooks.h"
#include "ui/toolkit/ui.h"

namespace vakro::shell {

enum class NoticeAnswer : std::uint8_t { None, Ok, TurnOff };

void draw_frame(ui::state::LauncherApp& app, ui::Ui& root, ui::state::ShellHooks& hooks);
[[nodiscard]] NoticeAnswer show_tray_notice(ui::state::LauncherApp& app, ui::Ui& root);

}  // namespace vakro::shell
