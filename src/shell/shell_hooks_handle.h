#pragma once
// The window's handle on the shell (ShellHooks) over the two shell flags
// the window state shares, and the desktop notices it shows.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop_notice.h"
#include "platform/registry.h"
#include "ui/state/shell_hooks.h"

namespace vakro::shell {

// The launcher's reverse-domain application id.
inline constexpr std::string_view kApplicationId = "example.vakro.vezuzorari";

// The window draws its own frame and its own buttons (ShellHooks::own_window_frame).
inline constexpr ui::state::WindowFrame kWindowFrameStyle = ui::state::WindowFrame::Own;

struct ShellFlags {
  bool tray_available = false;
  bool quit_requested = false;
};

using NoticeSender = std::function<std::expected<void, std::string>(const platform::DesktopNotice&)>;

// What the hooks reach of the system; tests give their own.
struct ShellServices {
  platform::Registry* registry = nullptr;  // null: this user's registry stand-in
  NoticeSender send_notice = platform::show_desktop_notice;
};

// Thread body of one notice: builds it with the current display name and
// shows it; a failure is the warning "notification: {}".
void show_toast(const NoticeSender& send, std::string title, std::string body);

// Whether "UserPreferencesMask" of "Control Panel\Desktop" asks for reduced
// motion (more than 4 bytes and bit 0x02 of the fifth clear). Nothing on
// Linux sets the value, so the answer there is false.
[[nodiscard]] bool system_reduce_motion(const platform::Registry& registry);

class ShellHooksHandle final : public ui::state::ShellHooks {
 public:
  ShellHooksHandle(ShellFlags& flags, const ShellServices& services) : flags_(flags), services_(services) {}

  [[nodiscard]] ui::state::WindowFrame own_window_frame() const override { return kWindowFrameStyle; }
  // On a short thread of its own; returns at once.
  void show_notification(std::string_view title, std::string_view body) override;
  [[nodiscard]] bool has_tray() const override { return flags_.tray_available; }
  [[nodiscard]] bool can_show_on_current_desktop() const override { return false; }
  // The registry stand-in's Run value: always an answer.
  [[nodiscard]] std::optional<bool> autostart_enabled() const override;
  std::expected<void, std::string> set_autostart(bool enabled) override;
  [[nodiscard]] bool system_reduce_motion() const override;
  void request_quit() override { flags_.quit_requested = true; }

 private:
  [[nodiscard]] platform::Registry& registry() const;
  ShellFlags& flags_;
  const ShellServices& services_;
};

}  // namespace vakro::shell
