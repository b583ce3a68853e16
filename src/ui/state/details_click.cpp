#include "ui/state/details_click.h"

namespace vakro::ui::state {

DrawerState drawer_state(const LauncherApp& app) {
  return {app.selected_app, app.details_shown, app.picture_index, app.lightbox_open};
}

void apply_picture_click(DrawerState& drawer, const PictureClick& click) {
  if (click.picture_index) drawer.picture_index = *click.picture_index;
  if (click.lightbox_open) drawer.lightbox_open = *click.lightbox_open;
}

void apply_picture_click(LauncherApp& app, const PictureClick& click) {
  if (click.picture_index) app.picture_index = *click.picture_index;
  if (click.lightbox_open) app.lightbox_open = *click.lightbox_open;
}

}  // namespace vakro::ui::state
