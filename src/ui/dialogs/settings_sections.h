#pragma once
// The settings sections of the signed-channel form: language, theme,
// update channel, check schedule, download cache, the unsigned test
// channel, the repositories, then the About and This computer entries.
// The controls edit a copy of the settings, returned with what the buttons
// ask for. Window thread only.
#include "ui/state/launcher_app.h"
#include "ui/state/settings_click.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

// `cache` is this frame's copy of the download-cache record; it is read, never stored.
[[nodiscard]] state::SettingsClick settings_sections(Ui& ui, const state::ViewContext& world,
                                                     const state::LauncherApp& app,
                                                     const state::DownloadCacheRecord& cache);

}  // namespace vakro::ui::dialogs
