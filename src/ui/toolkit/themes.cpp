/*
 * Settles whether the dark or the light style shows: an explicit preference decides first, the
 * desktop's last reported answer second.
 */
#include "ui/toolkit/themes.h"

namespace vakro::ui {

bool Themes::dark_mode() const {
  switch (preference_) {
    case ThemePreference::Dark:
      return true;
    case ThemePreference::Light:
      return false;
    case ThemePreference::FollowSystem:
      break;
  }
  return system_dark_.load() != 0;  // no preference: dark
}

void Themes::set_system_dark(std::optional<bool> dark) {
  const int value = dark ? (*dark ? 1 : 0) : -1;
  // The swap and the comparison are one atomic step, so repeating the same answer asks for no
  // repaint.
  if (system_dark_.exchange(value) != value) scheduler_.request_repaint();
}

}  // namespace vakro::ui
