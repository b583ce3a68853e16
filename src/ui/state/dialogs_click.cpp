/*
 * Carries out one dialog pass in three steps: the dismissed alert, the content's answer, then the
 * closing. The alternative held in the content variant decides which apply function runs, and
 * monostate runs none.
 */
#include "ui/state/dialogs_click.h"

namespace vakro::ui::state {
namespace {

template <typename... Ts>
struct DialogsOverloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

void apply_dialogs_click(const ViewContext& world, LauncherApp& app, FrameContext& context, ShellHooks& hooks,
                         const DialogsClick& click) {
  if (click.dismissed_alert) app.settings.dismissed_notices.insert(*click.dismissed_alert);
  std::visit(DialogsOverloaded{[](std::monostate) {},
                               [&](const SettingsClick& settings) {
                                 apply_settings_click(world, app, context, hooks, settings);
                               },
                               [&](const UninstallAnswer& answer) {
                                 // The answer brings its own view, so the click is applied to what
                                 // was on show when it was made.
                                 apply_uninstall_click(world, app, answer.view, answer.click);
                               },
                               [&](const LauncherUpdateAnswer& answer) {
                                 apply_launcher_update_click(world, app, answer.view, answer.click);
                               }},
             click.content);
  // When `closed` is false, a dialog stored by the content's click stays in the slot.
  if (click.closed) app.open_dialog.reset();
}

}  // namespace vakro::ui::state
