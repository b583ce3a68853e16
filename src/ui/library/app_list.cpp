/*
 * Chooses how the library's apps are shown: a notice for an empty list, the card grid, framed rows
 * on a signed channel, or else the table. Whichever is drawn, its clicks come back in one
 * LibraryPass, and space is added below it.
 */
#include "ui/library/app_list.h"

#include "text/translate.h"
#include "ui/library/app_table.h"
#include "ui/library/card_grid.h"
#include "ui/widgets/shared_widgets.h"

namespace vakro::ui::library {

namespace {

constexpr float kNoticeTop = 40;
constexpr float kListEnd = 16;
constexpr float kGridEnd = 24;

void draw_no_apps_notice(Ui& ui, Colour colour) {
  ui.add_space(kNoticeTop);
  const Rect rest = ui.available_rect();
  Ui column = ui.child(rest, Direction::TopDown, "vakro-no-apps");
  column.set_layout({CrossAlign::Center, std::nullopt});
  (void)flat_text_button(column, text::tr("No apps match"), colour);
  // Claims the full width, though the notice is narrower, and only the height it used.
  ui.allocate_rect(Rect{rest.min, {rest.max.x, column.min_rect().max.y}}, Sense::hover());
  ui.add_space(kListEnd);
}

}  // namespace

state::LibraryPass draw_app_list(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app,
                                 const std::vector<std::string>& ids) {
  if (ids.empty()) {
    draw_no_apps_notice(ui, world.palette().text_muted);
    return {};
  }
  if (app.settings.view == settings::ViewMode::Grid) {
    state::LibraryPass drawn = draw_card_grid(ui, world, app, ids);
    ui.add_space(kGridEnd);
    ui.add_space(kListEnd);
    return drawn;
  }
  state::LibraryPass drawn;
  if (world.signed_channel()) {
    drawn = draw_framed_rows(ui, world, app, ids);
  } else {
    // The table reports only a click, so the other members of `drawn` keep their defaults.
    drawn.click = draw_app_table(ui, world, app, ids);
  }
  ui.add_space(kListEnd);
  return drawn;
}

}  // namespace vakro::ui::library
