/*
 * Draws the "…" button of an app and, while its popup is open, the menu under it. The popup's id
 * is derived from the button's, and whether it is open is kept by the toolkit context, so nothing
 * is stored here between passes. In one pass the button is drawn first, a click then toggles the
 * popup, and only if it is open are the entries built from the menu view and drawn. A chosen entry
 * closes the popup and either opens its link at once or is returned for the caller to carry out.
 */
#include "ui/library/overflow_menu.h"

#include <algorithm>
#include <string>

#include "text/translate.h"
#include "ui/state/menu_view.h"
#include "ui/toolkit/popup.h"
#include "ui/widgets/area.h"
#include "ui/widgets/text_block.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::library {
namespace {

constexpr float kButtonSide = 34;
constexpr float kEllipsisSize = 15;
constexpr float kMenuMinWidth = 200;

// The order sets the priority: held beats hovered, and hovered beats open, so an open menu's
// button still answers the pointer.
const WidgetVisuals& button_visuals(const Visuals& visuals, const Response& response, bool open) {
  if (response.held) return visuals.active;
  if (response.hovered) return visuals.hovered;
  if (open) return visuals.open;
  return visuals.inactive;
}

// Carries the popup's id out with the response, so the caller toggles the same popup whose state
// gave the button its look.
struct MenuButton {
  Response response;
  Id popup;
};

// The framed "…": the muted text colour whatever its state, named for
// assistive technology since its face is a symbol.
MenuButton menu_button(Ui& ui, const state::ViewContext& world, std::string_view app_id) {
  // The app's id is part of the source, which keeps the buttons of several apps in one parent
  // apart.
  const std::string id_source = std::string(app_id) + "/more-actions";
  const auto [rect, response] = allocate_widget(ui, {kButtonSide, kButtonSide}, Sense::clicks(), id_source);
  const Id popup = response.id.with("menu");
  // Read before this pass's click is handled, so the open look and the described state follow a
  // toggle one pass later.
  const bool open = popup_open(ui.context(), popup);
  const WidgetVisuals& v = button_visuals(ui.style().visuals, response, open);
  const Painter painter = ui.painter();
  painter.rect_filled(rect, v.rounding, v.weak_bg_fill);
  response.focus_fill(v.weak_bg_fill);
  painter.rect_stroke(rect, v.rounding, v.bg_stroke);
  const SharedTextBlock dots =
      layout_text_block(ui.context(), "\u2026", kEllipsisSize, FontFamily::proportional(), 0);
  painter.text(rect.center() - dots->size * 0.5f, *dots, world.palette().text_muted);
  describe(response, WidgetType::MenuButton, std::string(text::tr("More actions")), true, open);
  return {response, popup};
}

// A thin line across the menu.
void menu_separator(Ui& menu) {
  const float width = menu.available_rect().width();
  // The line is 1 thick and the item spacing is the air round it: with a spacing of 3 the row is 4
  // high and the line sits at 2.
  const auto [rect, response] =
      menu.allocate_exact_size({width, menu.style().spacing.item_spacing.y + 1}, Sense::hover());
  const float y = rect.center().y;
  menu.painter().line_segment({rect.min.x, y}, {rect.max.x, y},
                              {1.0f, menu.style().visuals.noninteractive.bg_stroke.colour});
}

// One entry as wide as the menu, its text laid out as it stands (the menu
// is not mirrored in any language). A greyed entry takes neither clicks
// nor focus. True when clicked.
bool menu_entry(Ui& menu, const state::ViewContext& world, const state::MenuItem& item) {
  const Style& style = menu.style();
  const TextBlock block =
      layout_shaped_text(menu.context(), item.label, TextFormat::of(style.font(TextStyle::Button)));
  const Vec2 pad = style.spacing.button_padding;
  // At least as wide as the menu, and wider when the padded text needs it. With a menu 200 wide, a
  // text 190 wide and a side padding of 8, the entry asks for 206. The height never falls below
  // the toolkit's interaction size.
  const Vec2 size{std::max(menu.available_rect().width(), block.size.x + 2 * pad.x),
                  std::max(block.size.y + 2 * pad.y, style.spacing.interact_size.y)};
  const bool area_enabled = menu.enabled();
  // The enabled state belongs to the whole menu, so it is changed just for this allocation and put
  // back right after; otherwise one greyed entry would grey those below it. The && keeps entries
  // disabled in a menu that is itself disabled.
  menu.set_enabled(area_enabled && item.enabled);
  const auto [rect, response] = allocate_widget(menu, size, Sense::clicks(), item.label);
  menu.set_enabled(area_enabled);
  const Painter painter = menu.painter();
  if (response.hovered || response.has_focus) {
    painter.rect_filled(rect, style.visuals.hovered.rounding, style.visuals.hovered.weak_bg_fill);
    response.focus_fill(style.visuals.hovered.weak_bg_fill);
  }
  Colour colour = style.visuals.text_colour();
  // Disabled is tested before danger, so a greyed dangerous entry shows the muted colour and not
  // the danger one.
  if (!response.enabled) {
    colour = style.visuals.noninteractive.fg_stroke.colour;
  } else if (item.danger) {
    colour = world.palette().danger;
  }
  painter.text({rect.min.x + pad.x, rect.center().y - block.size.y / 2}, block, colour);
  describe(response, WidgetType::Button, item.label, response.enabled);
  return response.enabled && response.clicked;
}

}  // namespace

// Returns an empty result while the menu is closed, while nothing is chosen, and after a link,
// which is opened here. Call it in each pass the button should show, since drawing and input are
// handled together.
state::LibraryClicked app_overflow_menu(Ui& ui, const state::ViewContext& world,
                                        const state::LauncherApp& app, const state::AppRow& row,
                                        state::UpdateState update, bool with_links) {
  GuiContext& context = ui.context();
  const std::string id = row.id();
  const MenuButton button = menu_button(ui, world, id);
  const Id popup = button.popup;
  if (button.response.clicked) {
    if (popup_open(context, popup)) {
      close_popup(context, popup);
    } else {
      // The last argument is true only for a click that came without a pointer press on the
      // button, in a pass where the keyboard was used.
      open_popup(context, popup, std::nullopt, !button.response.pressed && context.input().keyboard_used());
    }
  }
  // Asked again after the toggle: a click that opened the menu goes on to draw it in this same
  // pass, and one that closed it stops here.
  if (!popup_open(context, popup)) return std::nullopt;

  const state::MenuView view = state::menu_view(world, app, row, update, with_links);
  // Not mirrored for Arabic: the menu opens below the button's left edge and reads left to right.
  Ui anchor_area = ui.child(ui.max_rect(), Direction::TopDown, "more-actions-anchor");
  anchor_area.set_rtl(false);
  state::LibraryClicked chosen;
  show_popup(anchor_area, popup, button.response.rect,
             [&](Ui& menu) {
               for (const state::MenuItem& item : view.items) {
                 if (item.separator()) {
                   menu_separator(menu);
                   continue;
                 }
                 // The call draws the entry as well as testing it, so it must run even for entries
                 // that cannot be chosen.
                 if (!menu_entry(menu, world, item)) continue;
                 close_popup(context, popup);
                 if (const auto* link = std::get_if<state::menu_actions::Link>(&item.action)) {
                   open_link(context, link->url);
                 } else {
                   chosen = state::library_clicks::ChooseMenuItem{item.action};
                 }
                 // Leaves only the menu's body, not the function; the choice gets out through the
                 // captured variable. The entries below the chosen one are not drawn in this pass.
                 return;
               }
             },
             {PopupPlacement::Below, kMenuMinWidth, std::nullopt});
  return chosen;
}

}  // namespace vakro::ui::library
