/*
 * Draws menu titles, submenu entries, combo boxes and selectable rows, and opens and closes the
 * popups behind them. The three opening widgets share one path: they derive a popup id, read
 * whether that popup was open before this pass, draw flat_button, change the open state from its
 * response and then call show_popup, whether or not the popup is open. The open state belongs to
 * the toolkit's popups and is looked up by that id, so an id must stay the same from pass to pass.
 * The only state kept here is each bar's list of popup ids, which lets hovering move from one open
 * menu to its neighbour.
 */
#include "ui/widgets/menu.h"

#include <algorithm>
#include <array>

#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/bidi_layout.h"

namespace vakro::ui {
namespace {

// Kept in the context's memory under the bar's id, so the buttons drawn into one bar share it. An
// id is added when its button is first drawn and then stays.
struct MenuBarState {
  std::vector<Id> menus;  // the popups of the bar's buttons
};

// The order is the rule: disabled beats everything, held beats hovered, and open shows only while
// the pointer is elsewhere. The result refers into `visuals`, which must outlive it.
const WidgetVisuals& look(const Visuals& visuals, const Response& response, bool open) {
  if (!response.enabled) return visuals.noninteractive;
  if (response.held) return visuals.active;
  if (response.hovered) return visuals.hovered;
  if (open) return visuals.open;
  return visuals.inactive;
}

// A flat button sized to its text: menu titles, entries and combo boxes.
Response flat_button(Ui& ui, std::string_view text, float width, bool open, WidgetType type,
                     std::string_view arrow = {}, const std::optional<FontId>& text_font = std::nullopt) {
  const Style& style = ui.style();
  const FontId font = text_font.value_or(style.font(TextStyle::Button));
  // The last argument asks for the Arabic line height in a right-to-left interface, so a Latin
  // title there stands on the same baseline as the Arabic ones beside it.
  const BidiLayout layout = layout_bidi_text(ui.context(), text, ui.rtl(), font, kUnlimitedWidth, ui.rtl());
  const float arrow_width = arrow.empty() ? 0.0f : 16.0f;
  const Vec2 size = bidi_button_size({layout.width + arrow_width, layout.height}, style.spacing, width, 0);
  const auto [rect, response] = allocate_widget(ui, size, Sense::clicks(), text);
  const WidgetVisuals& v = look(style.visuals, response, open);
  const Painter painter = ui.painter();
  if (response.hovered || response.held || open) {
    painter.rect_filled(rect, v.rounding, v.weak_bg_fill);
    response.focus_fill(v.weak_bg_fill);
  }
  const float pad = style.spacing.button_padding.x;
  // The arrow's room is taken from the side where the text ends. With a padding of 4, an arrow
  // room of 16 and a button from 0 to 100, the text gets 4 to 80 left to right and 20 to 96 right
  // to left.
  const Rect text_rect =
      ui.rtl() ? Rect{{rect.min.x + pad + arrow_width, rect.min.y}, {rect.max.x - pad, rect.max.y}}
               : Rect{{rect.min.x + pad, rect.min.y}, {rect.max.x - pad - arrow_width, rect.max.y}};
  // paint_bidi_layout fills from the top down, so vertical centring comes from handing it a
  // rectangle exactly as high as the layout.
  const Rect centred{{text_rect.min.x, rect.center().y - layout.height / 2},
                     {text_rect.max.x, rect.center().y + layout.height / 2}};
  paint_bidi_layout(layout, painter, centred, ui.rtl() ? Align::Right : Align::Left, v.fg_stroke.colour);
  if (!arrow.empty()) {
    const float x = ui.rtl() ? rect.min.x + pad + 4 : rect.max.x - pad - 8;
    const float y = rect.center().y;
    // Any other arrow text that is not empty draws the triangle pointing in the reading direction,
    // which `dir` mirrors.
    const bool down = arrow == "down";
    const float dir = ui.rtl() ? -1.0f : 1.0f;
    std::array<Vec2, 3> tri;
    if (down) {
      tri = {Vec2{x - 4, y - 2}, Vec2{x + 4, y - 2}, Vec2{x, y + 3}};
    } else {
      tri = {Vec2{x - 2 * dir, y - 4}, Vec2{x + 3 * dir, y}, Vec2{x - 2 * dir, y + 4}};
    }
    painter.convex_polygon(tri, v.fg_stroke.colour);
  }
  // combo_box makes its own record with key and value, so it is left out here to avoid recording
  // the widget twice.
  if (type != WidgetType::ComboBox) response.widget_info(type, std::string(text));
  return response;
}

// A menu read right to left has its entries against its right edge.
std::function<void(Ui&)> menu_content(const std::function<void(Ui&)>& content) {
  // `content` is captured by reference, so the returned function must not outlive the caller's.
  // The menu functions pass it straight to show_popup for that reason.
  return [&content](Ui& menu) {
    if (menu.rtl()) menu.set_layout({CrossAlign::End, std::nullopt});
    if (content) content(menu);
  };
}

}  // namespace

void menu_bar(Ui& ui, const std::function<void(Ui&)>& content) {
  const Rect available = ui.available_rect();
  const float height = std::max(ui.style().spacing.interact_size.y, 20.0f);
  const Rect row_rect = Rect::from_min_size(available.min, {available.width(), height});
  Ui bar = ui.child(row_rect, ui.row_direction(), "vakro-menu-bar");
  bar.set_layout({CrossAlign::Center, std::nullopt});
  if (content) content(bar);
  // The space is claimed after the content has run, because only then is it known whether the
  // entries outgrew the row. Uniting with the row keeps the full width and height even when they
  // are smaller.
  ui.allocate_rect(bar.placed_any() ? bar.min_rect().unite(row_rect) : row_rect, Sense::hover());
}

bool menu_button(Ui& bar, std::string_view title, const std::function<void(Ui&)>& content) {
  GuiContext& context = bar.context();
  const Id popup = bar.make_id(title).with("menu");
  // Read before the click is handled, so that a click on the title of an open menu closes it
  // instead of opening it again.
  const bool was_open = popup_open(context, popup);
  const Response response = flat_button(bar, title, 0, was_open, WidgetType::MenuButton);
  MenuBarState& state = context.memory<MenuBarState>(bar.id());
  // The button runs each pass, so without this check the list would grow by one entry every time.
  if (std::find(state.menus.begin(), state.menus.end(), popup) == state.menus.end())
    state.menus.push_back(popup);
  if (response.clicked) {
    if (was_open) {
      close_popup(context, popup);
    } else {
      // A click that came without a pointer press was made from the keyboard, and open_popup is
      // told so.
      const bool by_keyboard = !response.pressed && context.input().keyboard_used();
      open_popup(context, popup, std::nullopt, by_keyboard);
    }
  } else if (response.hovered && !was_open) {
    // Another menu of this bar is open: this one takes its place.
    const auto top = top_popup(context);
    // Hovering only moves an already open menu along the bar. With none of the bar's menus open it
    // does nothing, and a first click is needed.
    const bool sibling_open = std::any_of(state.menus.begin(), state.menus.end(), [&](Id menu) {
      return menu != popup && popup_open(context, menu);
    });
    if (top && sibling_open) open_popup(context, popup, std::nullopt, false);
  }
  return show_popup(bar, popup, response.rect, menu_content(content),
                    {PopupPlacement::Below, 160, std::nullopt});
}

bool submenu_button(Ui& menu, std::string_view title, const std::function<void(Ui&)>& content) {
  GuiContext& context = menu.context();
  const Id popup = menu.make_id(title).with("submenu");
  const bool was_open = popup_open(context, popup);
  const Rect available = menu.available_rect();
  // The entry fills the menu's width, so that its arrow sits at the menu's edge.
  const Response response = flat_button(menu, title, std::max(available.width(), 120.0f), was_open,
                                        WidgetType::MenuButton, "forward");
  // The key is consumed last in the chain, so it is taken only when this entry has the focus and
  // its menu is the active scope. Otherwise it stays available to others.
  const bool forward_key = response.has_focus && context.focus().scope_active(menu.focus_scope()) &&
                           context.consume_key(menu.rtl() ? keys::kLeft : keys::kRight);
  // This only opens: clicking the entry of an open submenu leaves it open, since hovering would
  // open it again at once.
  if (!was_open && (response.clicked || response.hovered || forward_key)) {
    const bool by_keyboard =
        forward_key || (response.clicked && !response.pressed && context.input().keyboard_used());
    // The menu's scope goes along as the parent, where a menu of the bar passes none.
    open_popup(context, popup, menu.focus_scope(), by_keyboard);
  }
  return show_popup(menu, popup, response.rect, menu_content(content),
                    {PopupPlacement::Beside, 140, std::nullopt});
}

void close_menu(Ui& ui) {
  close_all_popups(ui.context());
}

Response combo_box(Ui& ui, std::string_view id_source, std::string_view selected_text, float width,
                   const std::function<void(Ui&)>& content, const std::optional<FontId>& face_font) {
  GuiContext& context = ui.context();
  // Built from the key and not from the shown choice, so the popup keeps its identity when the
  // choice changes.
  const Id popup = ui.make_id(id_source).with("combo");
  const bool was_open = popup_open(context, popup);
  Response response =
      flat_button(ui, selected_text, width, was_open, WidgetType::ComboBox, "down", face_font);
  // Named by its key, valued by its choice.
  if (response.clicked) {
    if (was_open) {
      close_popup(context, popup);
    } else {
      open_popup(context, popup, ui.focus_scope(), !response.pressed && context.input().keyboard_used());
    }
  }
  show_popup(ui, popup, response.rect, content, {PopupPlacement::Below, response.rect.width(), std::nullopt});
  // The open state is asked for again because the click above, or a pick inside the list, may have
  // changed it since `was_open` was read.
  context.record_widget({WidgetType::ComboBox, std::string(id_source), response.enabled,
                         popup_open(context, popup), response.rect, response.id, std::string(selected_text)});
  return response;
}

Response selectable_label(Ui& ui, bool selected, std::string_view text) {
  const Style& style = ui.style();
  const BidiLayout layout = layout_bidi_text(ui.context(), text, ui.rtl(), style.font(TextStyle::Button),
                                             kUnlimitedWidth, ui.rtl());
  // The row fills the area but never gets narrower than its text: with 50 available, a text of 60
  // and a padding of 4, it is 68 wide.
  const float width =
      std::max(ui.available_rect().width(), layout.width + 2 * style.spacing.button_padding.x);
  const Vec2 size = bidi_button_size({layout.width, layout.height}, style.spacing, width, 0);
  const auto [rect, response] = allocate_widget(ui, size, Sense::clicks(), text);
  const Painter painter = ui.painter();
  if (selected) {
    painter.rect_filled(rect, style.visuals.inactive.rounding, style.visuals.selection.bg_fill);
    response.focus_fill(style.visuals.selection.bg_fill);
  }
  // Painted after the selection fill, so a selected row under the pointer gets both, with the
  // hover colour on top.
  if (response.hovered) {
    painter.rect_filled(rect, style.visuals.hovered.rounding, style.visuals.hovered.weak_bg_fill);
    response.focus_fill(style.visuals.hovered.weak_bg_fill);
  }
  const float pad = style.spacing.button_padding.x;
  const Rect text_rect{{rect.min.x + pad, rect.center().y - layout.height / 2},
                       {rect.max.x - pad, rect.center().y + layout.height / 2}};
  paint_bidi_layout(layout, painter, text_rect, ui.rtl() ? Align::Right : Align::Left,
                    style.visuals.text_colour());
  response.widget_info(WidgetType::Button, std::string(text), selected);
  if (response.clicked) {
    // Only the popup this row lies in is closed, so the menu or dialog around a combo box is not
    // asked to close. A row outside any scope closes nothing.
    if (const auto scope = ui.focus_scope()) close_popup(ui.context(), *scope);
  }
  return response;
}

}  // namespace vakro::ui
