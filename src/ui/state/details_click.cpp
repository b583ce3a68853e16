/*
 * Copies the drawer's four fields out of the window state, lets clicks change the copy, and writes
 * it back before the action row's click runs. One overload of apply_picture_click skips the copy
 * and changes LauncherApp directly.
 */
#include "ui/state/details_click.h"

namespace vakro::ui::state {

DrawerState drawer_state(const LauncherApp& app) {
  return {app.selected_app, app.details_shown, app.picture_index, app.lightbox_open};
}

void put_drawer_state(LauncherApp& app, const DrawerState& drawer) {
  app.selected_app = drawer.selected_app;
  app.details_shown = drawer.details_shown;
  app.picture_index = drawer.picture_index;
  app.lightbox_open = drawer.lightbox_open;
}

void apply_picture_click(DrawerState& drawer, const PictureClick& click) {
  if (click.picture_index) drawer.picture_index = *click.picture_index;
  if (click.lightbox_open) drawer.lightbox_open = *click.lightbox_open;
}

void apply_picture_click(LauncherApp& app, const PictureClick& click) {
  if (click.picture_index) app.picture_index = *click.picture_index;
  if (click.lightbox_open) app.lightbox_open = *click.lightbox_open;
}

void apply_drawer_click(DrawerState& drawer, const DrawerClick& click) {
  // Only the selection is cleared; details_shown keeps its id.
  if (click.close) drawer.selected_app.reset();
  apply_picture_click(drawer, click.pictures);
}

void apply_details_pass(const ViewContext& world, LauncherApp& app, FrameContext& context,
                        const DetailsPass& pass) {
  // The state goes back first, so whatever the click then sets in the window state is not
  // overwritten by the older copy.
  if (pass.drawer) put_drawer_state(app, *pass.drawer);
  if (pass.click) apply_library_click(world, app, context, *pass.click);
}

}  // namespace vakro::ui::state
