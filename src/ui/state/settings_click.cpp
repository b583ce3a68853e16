/*
 * Carries out what one pass of the settings window asked for, in a fixed order. The edited
 * settings are stored before the other requests run, so those work on the new values. Each request
 * is optional, and several may be served in one pass.
 */
#include "ui/state/settings_click.h"

#include <string>
#include <utility>

#include "ui/state/about_state.h"
#include "ui/state/poll.h"
#include "ui/state/settings_body_view.h"
#include "ui/state/settings_view.h"

namespace vakro::ui::state {

void apply_settings_click(const ViewContext& world, LauncherApp& app, FrameContext& context,
                          ShellHooks& hooks, const SettingsClick& click) {
  if (world.signed_channel()) (void)refresh_download_cache(world, app, context);
  if (click.settings) app.settings = *click.settings;
  if (click.language != nullptr) {
    text::set_language(*click.language);
    // The window drew its rest in the language the pass began with.
    context.request_repaint_after(0);
  }
  // Compared with the settings stored above, so updates are queued only if those still have the
  // switch off.
  if (click.auto_update) set_auto_update(world, app, *click.auto_update);
  if (click.autostart) {
    if (const std::optional<std::string> failure = change_autostart(hooks, *click.autostart))
      push_toast(app, context, *failure, true);
  }
  if (click.cache_action) send_request(world, app, *click.cache_action);
  if (click.add_repository) {
    AddRepositoryState fresh;
    fresh.open = true;
    keep_add_repository_page(context, std::move(fresh));
  }
  if (click.about) about_state(app, context);
  if (click.quit) hooks.request_quit();
}

}  // namespace vakro::ui::state
