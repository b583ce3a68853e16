#pragma once
// The window's handle on the shell that creates, pumps and hosts it. The
// shell implements it; everything here is called on the main thread.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vakro::ui::state {

// Who draws the window's frame and its buttons.
enum class WindowFrame : std::uint8_t {
  System,            // the system draws the frame
  Own,               // the window draws its frame and its buttons
  OwnSystemButtons,  // the window draws its frame and the system's buttons stay
};

class ShellHooks {
 public:
  virtual ~ShellHooks() = default;
  [[nodiscard]] virtual WindowFrame own_window_frame() const = 0;
  // A desktop notification.
  virtual void show_notification(std::string_view title, std::string_view body) = 0;
  // Read from the system at every call.
  [[nodiscard]] virtual bool system_reduce_motion() const = 0;
  // The shell quits at its next pump, even when closing would only hide the window.
  virtual void request_quit() = 0;
  // Whether a tray icon exists.
  [[nodiscard]] virtual bool has_tray() const { return false; }
  // Whether the window can be brought to the desktop the user is on.
  [[nodiscard]] virtual bool can_show_on_current_desktop() const { return false; }
  // Whether the launcher starts at log-in; none: the shell cannot tell.
  [[nodiscard]] virtual std::optional<bool> autostart_enabled() const { return std::nullopt; }
  // Sets or removes the log-in entry; the error is the shell's own text.
  virtual std::expected<void, std::string> set_autostart(bool /*enabled*/) {
    return std::unexpected(std::string("not available"));
  }
};

}  // namespace vakro::ui::state
