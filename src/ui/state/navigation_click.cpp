/*
 * Copies the fields that a pane pass filled in to the launcher's state and settings; absent ones
 * change nothing.
 */
#include "ui/state/navigation_click.h"

namespace vakro::ui::state {

void apply_navigation_pass(LauncherApp& app, const NavigationPanePass& pass) {
  settings::VaSettings& vakro = app.settings.vakro;
  if (pass.query) app.pane_query = *pass.query;
  if (pass.section) vakro.selected_navigation = *pass.section;
  if (pass.width) vakro.navigation_width = *pass.width;
}

}  // namespace vakro::ui::state
