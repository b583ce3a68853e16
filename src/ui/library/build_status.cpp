#include "ui/library/build_status.h"

#include "ui/state/menu_view.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::library {

void draw_build_status(Ui& ui, const state::ViewContext& world, const state::AppRow& row) {
  const std::optional<state::BuildStatusView> view = state::build_status_view(world, row);
  if (!view) return;
  const ThemePalette& p = world.palette();
  // The colour is the heading's alone: text drawn after it keeps the area's own.
  const Colour colour = view->kind == state::BuildStatusKind::Blocked ? p.danger : p.warning;
  // Right to left, the heading keeps to the right edge of a column whatever the column's own alignment.
  const AreaLayout layout = ui.layout();
  const bool column = ui.direction() == Direction::TopDown || ui.direction() == Direction::BottomUp;
  if (view->rtl && column) ui.set_layout({CrossAlign::End, layout.item_spacing});
  const Response heading = bidi_label(ui, view->heading, view->rtl, ui.style().font(TextStyle::Small), colour,
                                      view->rtl ? Align::Right : Align::Left);
  ui.set_layout(layout);
  show_bidi_tooltip(heading, view->issues, view->rtl);
}

}  // namespace vakro::ui::library
