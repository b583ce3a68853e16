#pragma once
// Check boxes, toggle switches and radio buttons: a mark and a label laid
// out in the area's reading direction, clicked by the pointer or by Enter
// and Space while focused. Each reports its type, label, value and enabled
// state to the accessibility record, and `changed` when it changed the
// value. Window thread only.
#include <string_view>

#include "ui/toolkit/ui.h"

namespace vakro::ui {

Response check_box(Ui& ui, bool& checked, std::string_view label);
// The box alone, for a row that shows its text beside it: named (id and
// accessibility label) by `accessible_label`, which it does not draw.
Response check_box_unlabelled(Ui& ui, bool& checked, std::string_view accessible_label);
Response toggle_switch(Ui& ui, bool& on, std::string_view label);
// One choice of a group: selected shows the dot; a click reports clicked.
Response radio_button(Ui& ui, bool selected, std::string_view label);
// Sets `current` to `value` when clicked.
template <typename T>
Response radio_value(Ui& ui, T& current, T value, std::string_view label) {
  Response response = radio_button(ui, current == value, label);
  if (response.clicked && current != value) {
    current = value;
    response.mark_changed();
  }
  return response;
}

}  // namespace vakro::ui
