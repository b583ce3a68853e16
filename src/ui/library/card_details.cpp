/*
 * Draws the parts of an app's card and the whole content of a framed list row, immediate-mode
 * style: one call lays out, paints and reads this frame's input. App state is taken as const, so a
 * press comes back to the caller as a LibraryClicked; the outward links are the exception and act
 * without one. draw_app_notice, which ends in draw_auto_update_switch, serves both the card and
 * draw_list_row. The Ui passed in carries the layout cursor, so the order of the calls is the
 * order on screen.
 */
#include "ui/library/card_details.h"

#include <algorithm>
#include <string>

#include "catalog/catalog_lookup.h"
#include "text/format.h"
#include "text/translate.h"
#include "ui/library/build_status.h"
#include "ui/library/card_header.h"
#include "ui/library/new_app_badges.h"
#include "ui/library/primary_action.h"
#include "ui/library/product_links.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/reading_direction.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/toggles.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::library {
namespace {

constexpr float kLinkSpacing = 16;
constexpr float kListButtonHeight = 28;
// Taken off the details' width for the action column, together with the gap before that column.
constexpr float kListActionsReserve = 240;
constexpr float kListDetailsMinWidth = 180;

Align card_reading_align(const state::ViewContext& world) {
  return world.right_to_left ? Align::Right : Align::Left;
}

std::string row_details_label(const catalog::KnownProduct& product) {
  return text::fill_placeholders(text::tr("{name} details"), {{"name", product.display_name}});
}

}  // namespace

// Quiet leaves the switch for the last return, which also catches a value outside the enum. With
// no default label, a compiler that checks enum switches can point out a tone added later.
Colour status_tone_colour(state::StatusTone tone, const ThemePalette& p) {
  switch (tone) {
    case state::StatusTone::Good:
      return p.teal;
    case state::StatusTone::Attention:
      return p.warning;
    case state::StatusTone::Active:
      return p.link;
    case state::StatusTone::Neutral:
      return p.text_muted;
    case state::StatusTone::Quiet:
      break;
  }
  return p.text_faint;
}

void draw_card_status_row(Ui& row, const state::ViewContext& world, const state::AppRow& app_row,
                          const state::CardView& view) {
  // Holds whichever widget shows the status, so that one tooltip call below serves both channels.
  Response response;
  if (world.signed_channel()) {
    response = bidi_label(row, view.status_text, world.right_to_left, row.style().font(TextStyle::Body),
                          LabelTone::Normal, card_reading_align(world));
  } else {
    response = badge_pill(row, view.status_text, status_tone_colour(view.activity.tone, world.palette()));
  }
  if (view.status_tooltip) show_tooltip(response, *view.status_tooltip);
  draw_build_status(row, world, app_row);
}

void draw_product_links(Ui& ui, const state::ViewContext& world, const catalog::KnownProduct& product) {
  // Changes the spacing between the links and keeps the cross alignment the caller chose. The new
  // layout stays on `ui`, which is why draw_card passes a child made for the links.
  ui.set_layout({ui.layout().cross, kLinkSpacing});
  if (world.signed_channel()) {
    (void)product_page_link(ui, world, product.id);
    return;
  }
  (void)link_button(ui, text::tr("GitHub"), catalog::product_source_url(world.record(), product));
  (void)link_button(ui, text::tr("Website"), catalog::product_page_url(world.record(), product));
}

state::LibraryClicked draw_card_actions(Ui& area, const state::ViewContext& world,
                                        const state::LauncherApp& app, const state::AppRow& row,
                                        state::UpdateState update, const Rect& body) {
  const Direction direction = prefers_rtl(area) ? Direction::RightToLeft : Direction::LeftToRight;
  Ui actions = area.child(area.available_rect(), direction, "card-actions");
  // The row sits at the foot of the body.
  actions.set_layout({CrossAlign::End, std::nullopt});
  // The button gets the width of the whole body, not what is left of the `actions` child.
  return primary_action_button(actions, world, app, row, update, body.width(), true);
}

state::LibraryClicked draw_app_notice(Ui& ui, const state::ViewContext& world, const state::AppRow& row,
                                      const state::CardView& view, const std::optional<std::string>& notice) {
  // The notice and the switch belong to the signed channel; elsewhere nothing is drawn and no
  // space is taken. Past this point the notice appears even when there is no switch, and a click
  // can come from the switch alone.
  if (!world.signed_channel()) return std::nullopt;
  if (notice) multiline_bidi_label(ui, *notice, ui.style().font(TextStyle::Body), LabelTone::Normal);
  if (!view.shows_switch) return std::nullopt;
  const Rect rest = ui.available_rect();
  // As tall as a control, or as the label's Arabic line.
  const BidiLayout label = layout_bidi_text(ui.context(), text::tr("Update automatically"),
                                            world.right_to_left, ui.style().font(TextStyle::Body));
  // The taller of the two decides: a 24 px control beside a 27 px label line gives a 27 px row.
  const float height = std::max(ui.style().spacing.interact_size.y, label.height);
  // The row's space is claimed from `ui` first and the child then draws inside it, so whatever
  // follows starts below the full row. The width is held at zero or more for an area that is
  // already used up.
  const auto [rect, response] =
      allocate_widget(ui, {std::max(rest.width(), 0.0f), height}, Sense::hover(), "auto-update-row");
  (void)response;
  Ui line = ui.child(rect, world.right_to_left ? Direction::RightToLeft : Direction::LeftToRight,
                     "auto-update-row");
  line.set_rtl(world.right_to_left);
  // The box and the label can differ in height, so both are centred on the row.
  line.set_layout({CrossAlign::Center, std::nullopt});
  return draw_auto_update_switch(line, world, view.switch_on, row.id());
}

state::LibraryClicked draw_auto_update_switch(Ui& ui, const state::ViewContext& world, bool consent,
                                              std::string_view id) {
  // A local copy for the check box to flip; `consent` itself stays as it was. With consent false,
  // a press returns SetAutoUpdate with true, and the stored value changes only if the caller acts
  // on it.
  bool on = consent;
  const std::string_view label = text::tr("Update automatically");
  // Only the box toggles: the label beside it is text, in the reading direction.
  const Response response = check_box_unlabelled(ui, on, label);
  (void)bidi_label(ui, label, world.right_to_left, ui.style().font(TextStyle::Body), LabelTone::Normal,
                   card_reading_align(world));
  if (!response.changed) return std::nullopt;
  // The id is copied into a string because the click outlives the row it came from: draw_card, for
  // one, draws from a local copy of the row.
  return state::library_clicks::SetAutoUpdate{std::string(id), on};
}

// Works in two passes over the same top edge. The details are drawn first, as their real height is
// known only afterwards; the icon and the action column are then centred against that height. The
// result carries the first click along with what new_app_badges reported as shown.
state::LibraryPass draw_list_row(Ui& ui, const state::ViewContext& world, const state::AppRow& row,
                                 const state::LauncherApp& app, const state::CardView& view) {
  GuiContext& context = ui.context();
  const catalog::KnownProduct& product = *row.product;
  const bool rtl = world.right_to_left;
  const Align align = rtl ? Align::Right : Align::Left;
  const Rect space = ui.available_rect();
  const float gap = ui.style().spacing.item_spacing.x;
  const float top = space.min.y;
  // Placed along the row in reading order: the icon, the details, the actions.
  float along = 0;
  // Hands out the next slot and moves `along` past it and one gap, so the calls must come in
  // reading order. In a space from 0 to 600 with a gap of 8, the 40 px icon starts at 0 and the
  // 312 px details at 48; right to left they start at 560 and 240.
  const auto place = [&](float width, float height) {
    const float start = rtl ? space.max.x - along - width : space.min.x + along;
    along += width + gap;
    return Rect::from_min_size({start, top}, {width, height});
  };

  const catalog::BrandIcon* icon = product_icon(world.record(), product.id);
  // Without an icon place() is not called, so the details start at the row's edge with no gap
  // before them.
  const Rect icon_slot = icon != nullptr ? place(kListIconSide, kListIconSide) : Rect::nothing();
  // What the icon left of the row, less the actions' share.
  const float details_width = std::max(space.width() - along - kListActionsReserve, kListDetailsMinWidth);
  const Rect details_slot = place(details_width, std::max(space.height(), kListDetailsHeight));

  Ui details = ui.child(details_slot, Direction::TopDown, "row-details");
  details.set_rtl(rtl);
  details.set_layout({rtl ? CrossAlign::End : CrossAlign::Start, std::nullopt});
  const Response name =
      bidi_button(details, product.display_name, rtl, BidiButtonKind::Standard, 0, kListButtonHeight);
  // The button shows the bare product name; its accessible label says that pressing it opens the
  // details.
  name.widget_info(WidgetType::Button, row_details_label(product));
  name.on_hover_cursor(CursorIcon::PointingHand);
  state::LibraryClicked clicked;
  if (name.clicked) clicked = state::library_clicks::SelectApp{product.id};
  const state::CardShown shown = new_app_badges(details, world, app, row);
  // An empty status line adds no row, so it leaves no blank gap above the availability.
  if (const std::string line = state::app_status_line(world, row); !line.empty())
    reading_direction_row(details, line);
  (void)bidi_label(details, view.availability, rtl, details.style().font(TextStyle::Body), LabelTone::Normal,
                   align);
  state::keep_first(clicked, draw_app_notice(details, world, row, view, view.notice));
  // Measured after the last detail is drawn, since wrapped notices and badges can make the block
  // taller than its minimum.
  const float height = std::max(details.min_rect().height(), kListDetailsHeight);

  // The icon and the actions are centred on the details block.
  if (icon != nullptr) {
    // For the minimum height of 86 the 40 px icon moves down by (86 - 40) / 2 = 23.
    const Rect centred = icon_slot.translate({0, (height - kListIconSide) / 2});
    // The icon is painted directly and is no widget of its own; this hover area gives it an id and
    // a description for assistive tools.
    const Response image = ui.interact(centred, details.id().with("row-icon"), Sense::hover());
    describe(image, WidgetType::Image,
             text::fill_placeholders(text::tr("{name} icon"), {{"name", product.display_name}}), true);
    paint_product_icon(ui.painter(), *icon, centred);
  }
  // Two buttons and the space between them: the product page above, the primary action below.
  const float actions_height = kListButtonHeight + ui.style().spacing.item_spacing.y + kPrimaryButtonHeight;
  // What the icon and the details left over, though no less than the action button's width.
  const float actions_width = std::max(space.width() - along, kListActionWidth);
  const Rect actions_slot =
      place(actions_width, actions_height).translate({0, std::max(height - actions_height, 0.0f) / 2});
  // Open below: the buttons' own heights decide where the column ends.
  Ui actions =
      ui.child(Rect{actions_slot.min, {actions_slot.max.x, std::max(actions_slot.max.y, space.max.y)}},
               Direction::TopDown, "row-actions");
  actions.set_rtl(rtl);
  actions.set_layout({CrossAlign::Start, std::nullopt});
  if (bidi_button(actions, text::tr("Product page"), rtl, BidiButtonKind::Standard, 0, kListButtonHeight)
          .clicked) {
    // Handled on the spot: the returned click does not mention that the page was opened.
    open_link(context, text::product_page_url(product.id, world.code()));
  }
  // The action area runs along a row of its own: its button, then the "…".
  const auto [action_rect, action_response] =
      actions.allocate_exact_size({actions.available_size().x, kPrimaryButtonHeight}, Sense::hover());
  (void)action_response;
  Ui action_row =
      actions.child(action_rect, rtl ? Direction::RightToLeft : Direction::LeftToRight, "row-action");
  action_row.set_rtl(rtl);
  // The name and the switch were drawn earlier, so their clicks are already in `clicked` when the
  // button's is offered.
  state::keep_first(clicked,
                    primary_action_button(action_row, world, app, row, view.update, kListActionWidth, true));

  // Any of the three blocks can be the lowest. With the top at 0, details 86 high and actions
  // ending at 100, the row ends at 100.
  const float bottom = std::max({top + height, actions.min_rect().max.y, icon_slot.max.y});
  // The blocks were placed by rectangle, so this claim is what tells `ui` how much the row used.
  // draw_framed_rows reads it back through inner.min_rect() to size the frame.
  ui.allocate_rect(Rect{{space.min.x, top}, {space.max.x, bottom}}, Sense::hover());
  return {std::move(clicked), {shown}};
}

}  // namespace vakro::ui::library
