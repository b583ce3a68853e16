/*
 * Carries out what one pass of the central panel returned: plain choices are written into the
 * settings and window state, and the rest goes to send_request, apply_banner_click and
 * apply_library_pass.
 */
#include "ui/state/central_panel_click.h"

#include "ui/state/poll.h"

namespace vakro::ui::state {

void apply_central_panel_pass(const ViewContext& world, LauncherApp& app, FrameContext& context,
                              const CentralPanelPass& pass) {
  if (pass.banner) apply_banner_click(world, app, *pass.banner);
  app.settings.dismissed_notices.insert(pass.dismissed.begin(), pass.dismissed.end());
  const FeedBarPass& bar = pass.bar;
  if (bar.filter) app.settings.filter = *bar.filter;
  // Sends one Install request per id; an empty list sends none.
  for (const std::string& id : bar.update_all) send_request(world, app, backend::requests::Install{id});
  if (bar.query) app.pane_query = *bar.query;
  if (bar.sort) {
    app.settings.sort = bar.sort->key;
    app.settings.sort_descending = bar.sort->descending;
  }
  // Runs last, so it already sees the filter, query and sort set above.
  apply_library_pass(world, app, context, pass.library);
}

}  // namespace vakro::ui::state
