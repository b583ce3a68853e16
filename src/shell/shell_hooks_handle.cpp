/*
 * Answers the window's questions about autostart and reduced motion from the registry, and shows
 * desktop notices. The registry is chosen and read again on each call, so no answer is cached
 * here. Notices leave the calling thread, and their failures end in the log.
 */
#include "shell/shell_hooks_handle.h"

#include "base/log.h"
#include "catalog/brand.h"
#include "platform/system_registry.h"
#include "shell/logging.h"
#include "store/autostart.h"

namespace vakro::shell {

void show_toast(const NoticeSender& send, std::string title, std::string body) {
  const platform::DesktopNotice notice{catalog::current_brand().launcher.display_name, std::move(title),
                                       std::move(body), std::string(kApplicationId)};
  if (auto shown = send(notice); !shown) log::warn(kShellTarget, "notification: {}", shown.error());
}

bool system_reduce_motion(const platform::Registry& registry) {
  const auto key = registry.open_key(platform::kCurrentUser, "Control Panel\\Desktop");
  if (!key) return false;
  const auto value = key->read_value("UserPreferencesMask");
  if (!value || static_cast<std::uint32_t>(value->type) > 11) return false;
  // A fifth byte of 0x10 has the bit clear and gives true, 0x12 gives false; four bytes or fewer
  // give false too.
  return value->data.size() > 4 && (value->data[4] & 0x02) == 0;
}

void ShellHooksHandle::show_notification(std::string_view title, std::string_view body) {
  // Each notice is short-lived and shares nothing but the catalogue record.
  (void)start_detached_thread("notice", [send = services_.send_notice, title = std::string(title),
                                         body = std::string(body)]() mutable {
    show_toast(send, std::move(title), std::move(body));
  });
}

platform::Registry& ShellHooksHandle::registry() const {
  return services_.registry != nullptr ? *services_.registry : platform::machine_registry();
}

std::optional<bool> ShellHooksHandle::autostart_enabled() const {
  return store::read_autostart_entry(registry());
}

std::expected<void, std::string> ShellHooksHandle::set_autostart(bool enabled) {
  return store::write_autostart_entry(registry(), enabled);
}

bool ShellHooksHandle::system_reduce_motion() const {
  // The qualifier is needed: the member of the same name hides the free function.
  return shell::system_reduce_motion(registry());
}

}  // namespace vakro::shell
