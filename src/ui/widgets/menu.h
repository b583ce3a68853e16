#pragma once
// Menus on the toolkit's popups: a menu bar of menu buttons, each opening
// its menu below it (while one menu of the bar is open, hovering another
// button opens that one instead), submenus opening beside their entry (on
// hover, a click, or the arrow that reads forward), a combo box showing its
// choice and opening its list, and selectable rows for menus and lists. A
// menu read right to left has its entries against its right edge.
// Entries are the views' own buttons; close_menu closes the menu that holds
// them. Window thread only.
#include <functional>
#include <optional>
#include <string_view>

#include "ui/toolkit/popup.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui {

// A row as wide as `ui`, at least one control high, reading in its direction.
void menu_bar(Ui& ui, const std::function<void(Ui& bar)>& content);
// A title in the bar; `content` draws the open menu. True while open.
bool menu_button(Ui& bar, std::string_view title, const std::function<void(Ui& menu)>& content);
// An entry of a menu that opens `content` beside it.
bool submenu_button(Ui& menu, std::string_view title, const std::function<void(Ui& submenu)>& content);
// Closes the menu (and the menus it was opened from) that `ui` lies in.
void close_menu(Ui& ui);

// A button showing `selected_text` (in `face_font`, else the button text's);
// `content` draws its list, whose selectable rows close it when picked.
Response combo_box(Ui& ui, std::string_view id_source, std::string_view selected_text, float width,
                   const std::function<void(Ui& list)>& content,
                   const std::optional<FontId>& face_font = std::nullopt);
// A row as wide as the area, highlighted while selected; picking it closes
// the popup it lies in.
Response selectable_label(Ui& ui, bool selected, std::string_view text);
// Sets `current` to `value` when picked.
template <typename T>
Response selectable_value(Ui& ui, T& current, T value, std::string_view text) {
  Response response = selectable_label(ui, current == value, text);
  if (response.clicked && current != value) {
    current = value;
    response.mark_changed();
  }
  return response;
}

}  // namespace vakro::ui
