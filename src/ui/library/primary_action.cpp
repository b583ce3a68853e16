/*
 * Lays out an app's action area and turns its clicks into one result for the caller. The action
 * view decides what to show; the code here draws it in a fixed order: a progress bar, a disabled
 * label or a live button, then the square buttons, then the "…" menu. Clicks on the buttons pass
 * through action_click, which opens addresses on the spot and wraps other effects with the app's
 * id. Everything is drawn in a child area, whose used room is claimed from the caller's row at the
 * end.
 */
#include "ui/library/primary_action.h"

#include <string>
#include <utility>
#include <variant>

#include "ui/library/overflow_menu.h"
#include "ui/state/action_view.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/progress_chips.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::library {
namespace {

namespace effects = state::action_effects;

// A link opens here, as the toolkit's output; the rest is the window's.
state::LibraryClicked action_click(GuiContext& context, const std::string& id,
                                   const state::ActionEffect& effect) {
  if (std::holds_alternative<effects::Nothing>(effect)) return std::nullopt;
  if (const auto* address = std::get_if<effects::OpenAddress>(&effect)) {
    (void)open_link(context, address->url);
    return std::nullopt;
  }
  return state::library_clicks::Act{id, effect};
}

// Needs the row's product to be set unless the colour is Amber, since the other case takes the
// product's accent.
Colour bar_colour(const state::AppRow& row, state::BarColour colour, const ThemePalette& palette) {
  if (colour == state::BarColour::Amber) return palette.warning;
  const catalog::RgbColour& accent = row.product->accent;
  return Colour::opaque(accent.red, accent.green, accent.blue);
}

// A disabled child area: its button takes neither pointer nor focus.
void disabled_action_label(Ui& ui, const state::ActionView& view) {
  Ui area = ui.child(ui.available_rect(), ui.direction(), "vakro-action-reason");
  area.set_enabled(false);
  if (view.bidi) {
    (void)bidi_button(area, view.label, true, BidiButtonKind::Standard, view.button_width,
                      kPrimaryButtonHeight);
  } else {
    (void)primary_button(area, view.label, ButtonKind::Secondary, view.button_width);
  }
  // Claims from the parent the room the child filled, so the layout counts it. A child that placed
  // nothing claims none.
  if (area.placed_any()) ui.allocate_rect(area.min_rect(), Sense::hover());
}

}  // namespace

state::LibraryClicked primary_action_button(Ui& ui, const state::ViewContext& world,
                                            const state::LauncherApp& app, const state::AppRow& row,
                                            state::UpdateState update, float width, bool with_links) {
  const std::string id = row.id();
  GuiContext& context = ui.context();
  // The item spacing goes in with the width because the view also works out the widths of the bar
  // and the button.
  const state::ActionView view = state::action_view(world, row, update, state::action_host(app), width,
                                                    ui.style().spacing.item_spacing.x);
  // The app's own area keeps its buttons' ids apart from another app's in
  // the same row of the caller.
  Ui area = ui.child(ui.available_rect(), ui.direction(), ui.id().with("vakro-action").with(id));
  state::LibraryClicked clicked;

  // A bar takes precedence over the button kind: while there is one, neither the live button nor
  // the disabled label is drawn.
  if (view.bar) {
    progress_bar(area, view.bar->fraction, view.bar->label,
                 bar_colour(row, view.bar->colour, world.palette()), view.bar->width);
  } else if (view.kind == state::ActionButtonKind::Disabled) {
    disabled_action_label(area, view);
  } else {
    const ButtonKind kind =
        view.kind == state::ActionButtonKind::Strong ? ButtonKind::Primary : ButtonKind::Secondary;
    const Response response = primary_button(area, view.label, kind, view.button_width);
    if (!view.hover.empty()) show_tooltip(response, view.hover);
    // The main button, the squares and the menu feed the same variable in drawing order, so the
    // caller gets a single action per pass.
    if (response.clicked) state::keep_first(clicked, action_click(context, id, view.click));
  }
  // Drawn after whichever branch ran above, so they can stand beside a bar as well as a button.
  for (const state::SquareAction& square : view.squares) {
    if (square_icon_button(area, square.cross, square.tooltip).clicked)
      state::keep_first(clicked, action_click(context, id, square.click));
  }
  if (view.menu) state::keep_first(clicked, app_overflow_menu(area, world, app, row, update, with_links));
  if (area.placed_any()) ui.allocate_rect(area.min_rect(), Sense::hover());
  return clicked;
}

}  // namespace vakro::ui::library
