#include "platform/desktop_settings.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string_view>

namespace vakro::platform {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr std::uint64_t kCallTimeout = 2'000'000;  // microseconds

struct BusDeleter {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;

Bus open_session_bus() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return nullptr;
  sd_bus_set_method_call_timeout(bus, kCallTimeout);
  return Bus(bus);
}

// Reads a value that is a uint32, possibly inside one more variant (older
// portals answer Read with a variant holding a variant).
std::optional<ColorScheme> read_scheme_value(sd_bus_message* message) {
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(message, nullptr, &contents) < 0 || contents == nullptr) return std::nullopt;
  if (std::strcmp(contents, "v") == 0) {
    if (sd_bus_message_enter_container(message, 'v', "v") < 0) return std::nullopt;
    auto inner = read_scheme_value(message);
    sd_bus_message_exit_container(message);
    return inner;
  }
  if (std::strcmp(contents, "u") != 0) return std::nullopt;
  if (sd_bus_message_enter_container(message, 'v', "u") < 0) return std::nullopt;
  std::uint32_t value = 0;
  const int read = sd_bus_message_read(message, "u", &value);
  sd_bus_message_exit_container(message);
  if (read < 0) return std::nullopt;
  if (value == 1) return ColorScheme::Dark;
  if (value == 2) return ColorScheme::Light;
  return ColorScheme::NoPreference;
}

}  // namespace

std::optional<ColorScheme> read_color_scheme() {
  const Bus bus = open_session_bus();
  if (!bus) return std::nullopt;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int called = sd_bus_call_method(bus.get(), kPortal, kPath, kInterface, "Read", &error, &reply, "ss",
                                        kNamespace, kKey);
  sd_bus_error_free(&error);
  if (called < 0) return std::nullopt;
  auto scheme = read_scheme_value(reply);
  sd_bus_message_unref(reply);
  return scheme;
}

struct ColorSchemeWatcher::State {
  std::function<void(ColorScheme)> changed;
  std::atomic<bool> ready{false};
};

namespace {

int on_setting_changed(sd_bus_message* message, void* userdata, sd_bus_error*) {
  auto* state = static_cast<ColorSchemeWatcher::State*>(userdata);
  const char* space = nullptr;
  const char* key = nullptr;
  if (sd_bus_message_read(message, "ss", &space, &key) < 0) return 0;
  if (std::strcmp(space, kNamespace) != 0 || std::strcmp(key, kKey) != 0) return 0;
  if (const auto scheme = read_scheme_value(message)) state->changed(*scheme);
  return 0;
}

}  // namespace

ColorSchemeWatcher::ColorSchemeWatcher(std::function<void(ColorScheme)> changed)
    : state_(std::make_shared<State>()) {
  state_->changed = std::move(changed);
  thread_ = std::jthread([state = state_](std::stop_token stop) {
    const Bus bus = open_session_bus();
    sd_bus_slot* slot = nullptr;
    if (!bus || sd_bus_match_signal(bus.get(), &slot, nullptr, kPath, kInterface, "SettingChanged",
                                    on_setting_changed, state.get()) < 0) {
      state->ready = true;
      return;
    }
    // The match is in place once the bus has answered a call after it.
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "GetId", &error, &reply, "");
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    state->ready = true;
    while (!stop.stop_requested()) {
      const int processed = sd_bus_process(bus.get(), nullptr);
      if (processed < 0) break;
      if (processed > 0) continue;
      if (sd_bus_wait(bus.get(), 100'000) < 0) break;
    }
    sd_bus_slot_unref(slot);
  });
}

ColorSchemeWatcher::~ColorSchemeWatcher() = default;

bool ColorSchemeWatcher::ready() const {
  return state_->ready;
}

}  // namespace vakro::platform
