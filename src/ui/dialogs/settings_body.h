#pragma once
// The settings' body when the launcher follows a release feed: language,
// update schedule and automatic installation, the package format on Linux,
// the tray and log-in item, the community links and the theme. It edits a
// copy of the settings and returns it with what the controls ask for.
#include <functional>
#include <string_view>

#include "ui/context/gui_frame_context.h"
#include "ui/state/launcher_app.h"
#include "ui/state/settings_click.h"
#include "ui/state/shell_hooks.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

// `find_cjk_font` empty: the system's fonts are searched.
[[nodiscard]] state::SettingsClick settings_body(Ui& ui, const state::ViewContext& world,
                                                 const state::LauncherApp& app,
                                                 const state::ShellHooks& hooks,
                                                 const GuiFrameContext::CjkFontFinder& find_cjk_font = {});

// `label` and then `control`, `control_width` wide, at the far edge of one
// row; below the label when both do not fit beside each other.
void settings_row(Ui& ui, const state::ViewContext& world, std::string_view label, float control_width,
                  const std::function<void(Ui&)>& control);

}  // namespace vakro::ui::dialogs
