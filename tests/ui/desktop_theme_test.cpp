// The desktop's colour scheme through the settings portal, served on a
// session bus of the test's own.
#include "platform/desktop_settings.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_environment.h"
#include "support/session_bus.h"

namespace vakro::platform {
namespace {

// Reads the desktop's colour scheme once, then follows its changes, against a fake portal on a
// bus. The fake's thread answers Read while the test thread calls change() to emit SettingChanged,
// and a mutex keeps the two from using the connection together. Watcher callbacks leave what they
// heard in the test's locals, under a second mutex, and a condition variable wakes the test. The
// watcher has to be ready before the first change, since the bus keeps no signals for late
// listeners.
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";

// The portal's Settings interface answering one colour-scheme value.
class FakePortal {
 public:
  // The object is added before the name is requested, so whoever sees the name finds Read
  // answered. A failed step returns before the thread starts, leaving a portal that answers
  // nothing.
  FakePortal(std::uint32_t value, bool nested) : value_(value), nested_(nested) {
    if (sd_bus_open_user(&bus_) < 0) return;
    if (sd_bus_add_object_vtable(bus_, &slot_, kPath, kInterface, kVtable, this) < 0) return;
    if (sd_bus_request_name(bus_, "org.freedesktop.portal.Desktop", 0) < 0) return;
    thread_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        // The lock, taken again at once, could starve a change for ever.
        while (changing_.load() > 0 && !stop.stop_requested()) std::this_thread::yield();
        std::lock_guard lock(mutex_);
        // A positive result means a message was handled, so the loop goes round again to drain the
        // queue before it sleeps. The wait of 20,000 microseconds lets a stop or a change get its
        // turn within about 20 ms on an idle bus.
        if (sd_bus_process(bus_, nullptr) > 0) continue;
        sd_bus_wait(bus_, 20'000);
      }
    });
  }
  ~FakePortal() {
    // Assigning an empty jthread asks the old one to stop and joins it, so nothing uses the
    // connection when the slot and the bus are released.
    thread_ = {};
    sd_bus_slot_unref(slot_);
    sd_bus_flush_close_unref(bus_);
  }
  void change(std::uint32_t value) {
    // Raised before the lock is asked for, so the loop stands back, and lowered once it is held.
    // The lock also covers value_, which read() uses from inside sd_bus_process().
    ++changing_;
    std::lock_guard lock(mutex_);
    --changing_;
    value_ = value;
    sd_bus_emit_signal(bus_, kPath, kInterface, "SettingChanged", "ssv", "org.freedesktop.appearance",
                       "color-scheme", "u", value);
    sd_bus_flush(bus_);
  }

 private:
  static int read(sd_bus_message* message, void* userdata, sd_bus_error* error) {
    auto* self = static_cast<FakePortal*>(userdata);
    const char* space = nullptr;
    const char* key = nullptr;
    if (sd_bus_message_read(message, "ss", &space, &key) < 0) return -EINVAL;
    if (std::string_view(space) != "org.freedesktop.appearance" || std::string_view(key) != "color-scheme") {
      return sd_bus_error_set(error, "org.freedesktop.portal.Error.NotFound", "no such setting");
    }
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(message, &reply);
    // The nested form wraps the answer in one more variant: 1 goes out as v(u 1) when plain and as
    // v(v(u 1)) when nested. Both fit the declared result type v.
    if (self->nested_) sd_bus_message_open_container(reply, 'v', "v");
    sd_bus_message_append(reply, "v", "u", self->value_);
    if (self->nested_) sd_bus_message_close_container(reply);
    // With no bus given, the reply goes out on the connection it was made for.
    const int sent = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return sent;
  }
  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Read", "ss", "v", read, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_SIGNAL("SettingChanged", "ssv", 0),
      SD_BUS_VTABLE_END,
  };

  std::uint32_t value_;
  bool nested_;
  sd_bus* bus_ = nullptr;
  sd_bus_slot* slot_ = nullptr;
  std::mutex mutex_;
  std::atomic<int> changing_{0};  // changes waiting for the lock
  std::jthread thread_;
};

TEST(DesktopTheme, NoBusNoPreference) {
  test_support::Environment environment;
  environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  EXPECT_EQ(read_color_scheme(), std::nullopt);
}

class PortalTheme : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus_.running()) GTEST_SKIP() << "dbus-daemon did not start";
  }
  test_support::SessionBus bus_;
};

TEST_F(PortalTheme, BusWithoutPortal) {
  EXPECT_EQ(read_color_scheme(), std::nullopt);
}

TEST_F(PortalTheme, ReadsTheSchemeInEitherForm) {
  for (const bool nested : {false, true}) {
    for (const auto& [value, scheme] : {std::pair{1u, ColorScheme::Dark}, std::pair{2u, ColorScheme::Light},
                                        std::pair{0u, ColorScheme::NoPreference}}) {
      FakePortal portal(value, nested);
      EXPECT_EQ(read_color_scheme(), scheme) << value << (nested ? " nested" : "");
    }
  }
}

TEST_F(PortalTheme, FollowsSettingChanged) {
  FakePortal portal(1, false);
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<ColorScheme> seen;
  ColorSchemeWatcher watcher([&](ColorScheme scheme) {
    std::lock_guard lock(mutex);
    seen = scheme;
    changed.notify_all();
  });
  for (int i = 0; i < 200 && !watcher.ready(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  portal.change(2);
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return seen.has_value(); }));
  EXPECT_EQ(seen, ColorScheme::Light);
}

// The watcher sleeps on the bus between signals; its owner's going must wake
// it at once rather than whenever the bus next speaks.
TEST_F(PortalTheme, StopsPromptlyWhenItsOwnerGoes) {
  FakePortal portal(1, false);
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<ColorScheme> seen;
  auto watcher = std::make_unique<ColorSchemeWatcher>([&](ColorScheme scheme) {
    std::lock_guard lock(mutex);
    seen = scheme;
    changed.notify_all();
  });
  for (int i = 0; i < 200 && !watcher->ready(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(watcher->ready());
  portal.change(2);
  {
    // The inner scope gives the mutex back before the watcher goes, so a callback still wanting it
    // cannot hold up the destruction.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return seen.has_value(); }));
  }

  // Destroying the watcher on another thread lets this one time it. The future's destructor waits
  // for that thread too, so the locals the callback refers to outlive the watcher.
  std::future<void> gone = std::async(std::launch::async, [&] { watcher.reset(); });
  EXPECT_EQ(gone.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

// Another client sends the portal's signal to everyone and to each
// connection alone.
void impersonate_portal(std::uint32_t value) {
  sd_bus* bus = nullptr;
  ASSERT_GE(sd_bus_open_user(&bus), 0);
  std::vector<std::string> destinations{""};
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ASSERT_GE(sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "ListNames", &error, &reply, ""),
            0);
  sd_bus_error_free(&error);
  char** names = nullptr;
  ASSERT_GE(sd_bus_message_read_strv(reply, &names), 0);
  for (char** name = names; *name != nullptr; ++name) {
    if ((*name)[0] == ':') destinations.emplace_back(*name);
    free(*name);
  }
  free(names);
  sd_bus_message_unref(reply);
  for (const std::string& destination : destinations) {
    sd_bus_message* signal = nullptr;
    ASSERT_GE(sd_bus_message_new_signal(bus, &signal, kPath, kInterface, "SettingChanged"), 0);
    if (!destination.empty()) {
      ASSERT_GE(sd_bus_message_set_destination(signal, destination.c_str()), 0);
    }
    ASSERT_GE(sd_bus_message_append(signal, "ssv", "org.freedesktop.appearance", "color-scheme", "u", value),
              0);
    ASSERT_GE(sd_bus_send(bus, signal, nullptr), 0);
    sd_bus_message_unref(signal);
  }
  sd_bus_flush_close_unref(bus);
}

TEST_F(PortalTheme, OnlyThePortalsOwnerIsHeard) {
  auto portal = std::make_unique<FakePortal>(1, false);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ColorScheme> seen;
  ColorSchemeWatcher watcher([&](ColorScheme scheme) {
    std::lock_guard lock(mutex);
    seen.push_back(scheme);
    changed.notify_all();
  });
  for (int i = 0; i < 200 && !watcher.ready(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(watcher.ready());
  const auto heard = [&](std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return seen.size() >= count; });
  };

  // Both senders say 2, so an impostor that was heard would show up as an extra Light in the exact
  // list compared at the end. The later calls try the same with no owner of the name and after a
  // new one has come.
  impersonate_portal(2);
  portal->change(2);
  ASSERT_TRUE(heard(1));

  // The portal's name passes to a new owner, whose word then counts.
  portal.reset();
  impersonate_portal(2);
  FakePortal replacement(1, false);
  replacement.change(1);
  ASSERT_TRUE(heard(2));
  impersonate_portal(2);
  // Silence cannot be waited for, so this leaves a wrongly accepted signal time to arrive before
  // the list is compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen, (std::vector<ColorScheme>{ColorScheme::Light, ColorScheme::Dark}));
}

TEST(DesktopTheme, AWatcherWithoutABusStopsAtOnce) {
  test_support::Environment environment;
  environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  auto watcher = std::make_unique<ColorSchemeWatcher>([](ColorScheme) {});
  std::future<void> gone = std::async(std::launch::async, [&] { watcher.reset(); });
  EXPECT_EQ(gone.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

}  // namespace
}  // namespace vakro::platform
