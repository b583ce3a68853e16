#pragma once
// The settings window, in one of two forms chosen anew every frame from
// the catalogue record in force: with its signed-channel flag, the
// settings sections under a title and the launcher's version, keeping the
// download-cache record fresh (asked for again when older than 5 s);
// without it, the dialog header, the feed body and a footer with "Quit
// Vakro Launcher" and "Done". Window thread only.
#include <string_view>

#include "ui/context/gui_frame_context.h"
#include "ui/state/launcher_app.h"
#include "ui/state/shell_hooks.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

// Sets `close` when "Done" was clicked in this frame, clears it otherwise.
// `find_cjk_font` empty: the system's fonts are searched.
void settings_window(Ui& ui, bool& close, state::LauncherApp& app, state::ShellHooks& hooks,
                     const GuiFrameContext::CjkFontFinder& find_cjk_font = {});

// The width primary_button takes for `text`, at least `min_width`.
[[nodiscard]] float primary_button_width(GuiContext& context, std::string_view text, float min_width);

}  // namespace vakro::ui::dialogs
