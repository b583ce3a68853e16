#include "ui/library/primary_action.h"

#include <string>
#include <utility>
#include <variant>

#include "ui/context/gui_frame_context.h"
#include "ui/library/overflow_menu.h"
#include "ui/state/action_view.h"
#include "ui/state/poll.h"
#include "ui/state/update_review_record.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/progress_chips.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::library {
namespace {

namespace effects = state::action_effects;

struct Perform {
  GuiContext& context;
  const state::ViewContext& world;
  state::LauncherApp& app;
  const std::string& id;

  void operator()(const effects::Nothing&) const {}
  void operator()(const backend::Request& request) const { state::send_request(world, app, request); }
  void operator()(const effects::CheckNow&) const { state::check_now(app); }
  void operator()(const effects::OpenReview&) const { open_update_review(context, id); }
  void operator()(const effects::OpenAddress& address) const { (void)open_link(context, address.url); }
};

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
  if (area.placed_any()) ui.allocate_rect(area.min_rect(), Sense::hover());
}

}  // namespace

void primary_action_button(Ui& ui, const state::ViewContext& world, state::LauncherApp& app,
                           const state::AppRow& row, state::UpdateState update, float width,
                           bool with_links) {
  const std::string id = row.id();
  GuiContext& context = ui.context();
  const state::ActionView view = state::action_view(world, row, update, state::action_host(app), width,
                                                    ui.style().spacing.item_spacing.x);
  // The app's own area keeps its buttons' ids apart from another app's in
  // the same row of the caller.
  Ui area = ui.child(ui.available_rect(), ui.direction(), ui.id().with("vakro-action").with(id));
  const Perform perform{context, world, app, id};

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
    if (response.clicked) std::visit(perform, view.click);
  }
  for (const state::SquareAction& square : view.squares) {
    if (square_icon_button(area, square.cross, square.tooltip).clicked) std::visit(perform, square.click);
  }
  if (view.menu) app_overflow_menu(area, world, app, row, update, with_links);
  if (area.placed_any()) ui.allocate_rect(area.min_rect(), Sense::hover());
}

void open_update_review(GuiContext& context, std::string_view product_id) {
  GuiFrameContext memory(context);
  state::show_update_review(memory, state::UpdateReviewRecord{{std::string(product_id)}, false});
}

}  // namespace vakro::ui::library
