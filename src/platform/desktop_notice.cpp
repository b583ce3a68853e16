/*
 * Opens a connection to the user's bus for one Notify call and closes it again, so nothing is kept
 * between notices. The reply is awaited only to learn whether the call succeeded; the notice id in
 * it is not read.
 */
#include "platform/desktop_notice.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace vakro::platform {
namespace {

constexpr std::uint64_t kCallTimeout = 5'000'000;  // microseconds

struct BusDeleter {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};

// sd-bus returns negative errno values, so the code is negated for strerror.
std::string error_text(int code, const sd_bus_error* error) {
  if (error != nullptr && sd_bus_error_is_set(error) && error->message != nullptr) return error->message;
  return std::strerror(-code);
}

}  // namespace

std::expected<void, std::string> show_desktop_notice(const DesktopNotice& notice) {
  sd_bus* raw = nullptr;
  if (const int opened = sd_bus_open_user(&raw); opened < 0) {
    return std::unexpected("no session bus: " + error_text(opened, nullptr));
  }
  std::unique_ptr<sd_bus, BusDeleter> bus(raw);
  sd_bus_set_method_call_timeout(bus.get(), kCallTimeout);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // After the body, 0 is the length of the empty action array and 1 the number of hints: a key,
  // the variant's type "s" and its value.
  const int called = sd_bus_call_method(
      bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify", &error, &reply, "susssasa{sv}i", notice.app_name.c_str(),
      std::uint32_t{0}, "", notice.summary.c_str(), notice.body.c_str(), 0, 1, "desktop-entry", "s",
      notice.desktop_entry.c_str(), std::int32_t{-1});
  std::expected<void, std::string> result;
  if (called < 0) result = std::unexpected(error_text(called, &error));
  // The error text was copied into the result above, so its source can go now.
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  return result;
}

}  // namespace vakro::platform
