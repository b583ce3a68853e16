#pragma once
// The desktop's colour-scheme preference, read from the settings portal on
// the session bus (org.freedesktop.portal.Settings, namespace
// "org.freedesktop.appearance", key "color-scheme": 1 dark, 2 light), and
// followed through the portal's SettingChanged signal.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

namespace vakro::platform {

enum class ColorScheme : std::uint8_t { NoPreference = 0, Dark = 1, Light = 2 };

// None when there is no session bus, no portal or no such setting.
[[nodiscard]] std::optional<ColorScheme> read_color_scheme();

// Calls `changed` on its own thread with each new preference until it is
// destroyed. Without a session bus it does nothing.
class ColorSchemeWatcher {
 public:
  explicit ColorSchemeWatcher(std::function<void(ColorScheme)> changed);
  ~ColorSchemeWatcher();
  ColorSchemeWatcher(const ColorSchemeWatcher&) = delete;
  ColorSchemeWatcher& operator=(const ColorSchemeWatcher&) = delete;
  // True once the signal is subscribed (or the watcher gave up).
  bool ready() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::jthread thread_;
};

}  // namespace vakro::platform
