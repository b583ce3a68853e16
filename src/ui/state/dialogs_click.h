#pragma once
// What one pass of the dialog dispatcher asks for: the feed alert "OK"
// dismissed, what the open dialog's content returned, and whether the
// dialog closed. apply_dialogs_click carries it out right after the
// dispatcher, before the pages drawn over it. Main thread.
#include <optional>
#include <string>
#include <variant>

#include "ui/context/frame_context.h"
#include "ui/state/launcher_app.h"
#include "ui/state/launcher_update_view.h"
#include "ui/state/settings_click.h"
#include "ui/state/shell_hooks.h"
#include "ui/state/uninstall_view.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// A confirmation's answer with the view it answered.
struct UninstallAnswer {
  UninstallView view;
  UninstallClick click = UninstallClick::Cancel;
};
struct LauncherUpdateAnswer {
  LauncherUpdateView view;
  LauncherUpdateClick click = LauncherUpdateClick::Later;
};

using DialogContentClick = std::variant<std::monostate, SettingsClick, UninstallAnswer, LauncherUpdateAnswer>;

struct DialogsClick {
  // The key of the feed alert dismissed.
  std::optional<std::string> dismissed_alert;
  DialogContentClick content;
  bool closed = false;
};

// The alert's key joins the dismissed notices; the content's click is
// carried out; then a closed dialog's slot empties, dropping any dialog
// the content stored on the way.
void apply_dialogs_click(const ViewContext& world, LauncherApp& app, FrameContext& context, ShellHooks& hooks,
                         const DialogsClick& click);

}  // namespace vakro::ui::state
