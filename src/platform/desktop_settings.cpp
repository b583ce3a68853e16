#include "platform/desktop_settings.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "platform/event_fd.h"
#include "platform/thread_start.h"

namespace vakro::platform {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr std::uint64_t kPortalCallTimeout = 2'000'000;  // microseconds
constexpr const char* kPortalOwnerMatch =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.freedesktop.portal.Desktop'";

struct PortalBusClose {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using PortalBus = std::unique_ptr<sd_bus, PortalBusClose>;

PortalBus open_session_bus() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return nullptr;
  sd_bus_set_method_call_timeout(bus, kPortalCallTimeout);
  return PortalBus(bus);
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
  const PortalBus bus = open_session_bus();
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
  // The unique name that owns the portal now; empty while none does. The
  // watcher's thread only.
  std::string portal_owner;
};

namespace {

// The poll timeout, in milliseconds rounded up, until the bus's own deadline
// (an absolute CLOCK_MONOTONIC time in microseconds); -1 without one.
int poll_timeout(sd_bus* bus) {
  std::uint64_t until = 0;
  if (sd_bus_get_timeout(bus, &until) < 0 || until == std::numeric_limits<std::uint64_t>::max()) return -1;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t now_us =
      static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(now.tv_nsec) / 1'000;
  if (until <= now_us) return 0;
  const std::uint64_t left_ms = (until - now_us + 999) / 1'000;
  return static_cast<int>(std::min<std::uint64_t>(left_ms, std::numeric_limits<int>::max()));
}

// Sleeps until the bus has something to do or `stop_event` is signalled.
// False when the bus can no longer be waited on.
bool wait_for_bus(sd_bus* bus, const EventFd& stop_event) {
  const int fd = sd_bus_get_fd(bus);
  const int events = sd_bus_get_events(bus);
  if (fd < 0 || events < 0) return false;
  std::array<pollfd, 2> waited{pollfd{.fd = fd, .events = static_cast<short>(events), .revents = 0},
                               pollfd{.fd = stop_event.fd(), .events = POLLIN, .revents = 0}};
  return ::poll(waited.data(), waited.size(), poll_timeout(bus)) >= 0 || errno == EINTR;
}

// Only the portal speaks for the desktop: a signal of the same shape from
// any other client, sent to all or to this connection alone, is ignored.
int on_setting_changed(sd_bus_message* message, void* userdata, sd_bus_error*) {
  auto* state = static_cast<ColorSchemeWatcher::State*>(userdata);
  const char* sender = sd_bus_message_get_sender(message);
  if (sender == nullptr || state->portal_owner.empty() || state->portal_owner != sender) return 0;
  const char* space = nullptr;
  const char* key = nullptr;
  if (sd_bus_message_read(message, "ss", &space, &key) < 0) return 0;
  if (std::strcmp(space, kNamespace) != 0 || std::strcmp(key, kKey) != 0) return 0;
  if (const auto scheme = read_scheme_value(message)) state->changed(*scheme);
  return 0;
}

// The bus daemon's word on who owns the portal's name, kept as it changes.
int on_portal_owner_changed(sd_bus_message* message, void* userdata, sd_bus_error*) {
  auto* state = static_cast<ColorSchemeWatcher::State*>(userdata);
  const char* sender = sd_bus_message_get_sender(message);
  if (sender == nullptr || std::strcmp(sender, "org.freedesktop.DBus") != 0) return 0;
  const char* name = nullptr;
  const char* old_owner = nullptr;
  const char* new_owner = nullptr;
  if (sd_bus_message_read(message, "sss", &name, &old_owner, &new_owner) < 0) return 0;
  if (std::strcmp(name, kPortal) == 0) state->portal_owner = new_owner;
  return 0;
}

std::string current_portal_owner(sd_bus* bus) {
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::string owner;
  if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetNameOwner", &error, &reply, "s", kPortal) >= 0) {
    const char* unique = nullptr;
    if (sd_bus_message_read(reply, "s", &unique) >= 0 && unique != nullptr) owner = unique;
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  return owner;
}

void watch_color_scheme(ColorSchemeWatcher::State& state, const std::stop_token& stop) {
  // The thread sleeps until the bus speaks; a stop request wakes it.
  const std::expected<EventFd, std::error_code> stop_event = EventFd::create();
  const PortalBus bus = stop_event ? open_session_bus() : nullptr;
  sd_bus_slot* owner_slot = nullptr;
  sd_bus_slot* slot = nullptr;
  // The owner is followed before it is asked, so no change falls between.
  if (!bus ||
      sd_bus_add_match(bus.get(), &owner_slot, kPortalOwnerMatch, on_portal_owner_changed, &state) < 0 ||
      sd_bus_match_signal(bus.get(), &slot, nullptr, kPath, kInterface, "SettingChanged", on_setting_changed,
                          &state) < 0) {
    sd_bus_slot_unref(owner_slot);
    state.ready = true;
    return;
  }
  // The matches are in place once the bus has answered a call after them.
  state.portal_owner = current_portal_owner(bus.get());
  state.ready = true;
  const std::stop_callback wake(stop, [&] { stop_event->signal(); });
  while (!stop.stop_requested()) {
    const int processed = sd_bus_process(bus.get(), nullptr);
    if (processed < 0) break;
    if (processed > 0) continue;
    if (!wait_for_bus(bus.get(), *stop_event)) break;
  }
  sd_bus_slot_unref(slot);
  sd_bus_slot_unref(owner_slot);
}

}  // namespace

ColorSchemeWatcher::ColorSchemeWatcher(std::function<void(ColorScheme)> changed)
    : state_(std::make_shared<State>()) {
  state_->changed = std::move(changed);
  try {
    thread_ =
        start_thread({.name = "colour-scheme",
                      .body = [state = state_](std::stop_token stop) { watch_color_scheme(*state, stop); },
                      .on_fault = [state = state_] { state->ready = true; }});
  } catch (const std::system_error&) {
    // No thread: the scheme read at start stays in force.
    state_->ready = true;
  }
}

ColorSchemeWatcher::~ColorSchemeWatcher() = default;

bool ColorSchemeWatcher::ready() const {
  return state_->ready;
}

}  // namespace vakro::platform
