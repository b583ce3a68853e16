#pragma once
// Desktop notices: org.freedesktop.Notifications.Notify on the session bus.
#include <expected>
#include <string>

namespace vakro::platform {

struct DesktopNotice {
  std::string app_name;
  std::string summary;
  std::string body;
  std::string desktop_entry;  // the "desktop-entry" hint: the application identity
};

// Blocks until the notification service answered (a few seconds at most);
// the error text when there is no session bus or no service.
[[nodiscard]] std::expected<void, std::string> show_desktop_notice(const DesktopNotice& notice);

}  // namespace vakro::platform
