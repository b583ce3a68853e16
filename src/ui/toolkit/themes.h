#pragma once
// A context's two styles, dark and light, and which one shows: the theme
// preference, and the desktop's own when the preference follows it. The
// desktop's answer comes from the settings portal's thread too. Styles are
// edited and read on the window thread.
#include <atomic>
#include <functional>
#include <optional>

#include "ui/toolkit/repaint_scheduler.h"
#include "ui/toolkit/theme.h"

namespace vakro::ui {

class Themes {
 public:
  explicit Themes(RepaintScheduler& scheduler) : scheduler_(scheduler) {}

  const Style& style() const { return dark_mode() ? dark_ : light_; }
  const Style& dark_style() const { return dark_; }
  const Style& light_style() const { return light_; }
  ThemePreference preference() const { return preference_; }
  bool dark_mode() const;
  // The desktop's preference: none when it has none (the fallback is dark).
  // Any thread.
  void set_system_dark(std::optional<bool> dark);
  void edit(const std::function<void(Style& dark, Style& light, ThemePreference& preference)>& edit) {
    edit(dark_, light_, preference_);
  }

 private:
  RepaintScheduler& scheduler_;
  Style dark_ = Style::dark();
  Style light_ = Style::light();
  ThemePreference preference_ = ThemePreference::FollowSystem;
  std::atomic<int> system_dark_{-1};  // -1 none, 0 light, 1 dark
};

}  // namespace vakro::ui
