#pragma once
// What one pass of the settings window asks for: its painters edit a copy
// of the settings and return it with the requests their buttons make, and
// apply_settings_click stores and sends them right after the window, so the
// rest of the pass already shows the change. Main thread.
#include <optional>

#include "backend/messages.h"
#include "settings/settings.h"
#include "text/language.h"
#include "ui/context/frame_context.h"
#include "ui/state/launcher_app.h"
#include "ui/state/shell_hooks.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

struct SettingsClick {
  // The settings as the controls left them; none when they changed nothing.
  std::optional<settings::Settings> settings;
  // The interface language a new choice in the release feed's list gives;
  // null when the choice did not change.
  const text::Language* language = nullptr;
  std::optional<bool> auto_update;
  std::optional<bool> autostart;
  // "Open" or "Clear cache".
  std::optional<backend::requests::DownloadCache> cache_action;
  bool add_repository = false;
  bool about = false;
  bool quit = false;

  bool operator==(const SettingsClick&) const = default;
};

// Called for every pass the window draws: on the signed channel the
// download-cache record is refreshed first, then the edited settings are
// stored, the language set, the due updates queued when automatic
// installation came on, the log-in item changed (a toast when the shell
// refuses), the cache request sent, the add-repository page or the About
// page opened, or the quit asked of the shell.
void apply_settings_click(const ViewContext& world, LauncherApp& app, FrameContext& context,
                          ShellHooks& hooks, const SettingsClick& click);

}  // namespace vakro::ui::state
