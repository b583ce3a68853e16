#pragma once
// A small desktop of the test's own on the session bus: it owns
// org.kde.StatusNotifierWatcher and org.freedesktop.Notifications, records
// the items that register, their menu and tooltip signals and the notices
// shown, and acts as a tray host would: reads an item's properties and
// menu, clicks menu items and the icon. Its server side runs on its own
// thread and connection; the queries use a connection per call.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vakro::test_support {

class TrayWatcher {
 public:
  struct Notice {
    std::string app_name;
    std::string summary;
    std::string body;
    std::string desktop_entry;
  };
  struct MenuNode {
    std::int32_t id = 0;
    std::string label;
    bool enabled = true;
    bool separator = false;
    std::vector<MenuNode> children;
  };
  struct Icon {
    int width = 0;
    int height = 0;
    std::size_t bytes = 0;
  };

  // `own_watcher` false: only the notification service (no tray host).
  explicit TrayWatcher(bool own_watcher = true);
  ~TrayWatcher();
  TrayWatcher(const TrayWatcher&) = delete;
  TrayWatcher& operator=(const TrayWatcher&) = delete;

  bool running() const { return running_; }

  // Waits for the condition on the recorded state, up to `limit`.
  bool wait_for(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

  std::optional<std::string> item() const;
  // The item that the watcher on the bus (maybe another process's) lists last.
  static std::optional<std::string> registered_item();
  // Queries and clicks go to this item from now on.
  void use_item(std::string name);
  int layout_updates() const;
  int tooltip_updates() const;
  std::vector<Notice> notices() const;

  // Queries of the registered item.
  std::vector<MenuNode> menu();
  std::optional<std::uint32_t> menu_revision();
  std::string tooltip();
  std::optional<bool> item_is_menu();
  std::optional<Icon> icon();
  struct GroupAnswer {
    std::string error;  // the D-Bus error name, empty when it succeeded
    std::size_t items = 0;
  };
  // GetGroupProperties for these ids, all properties.
  GroupAnswer group_properties(const std::vector<std::int32_t>& ids);
  // The D-Bus error name of a call, empty when it succeeded.
  std::string click(std::int32_t id, const std::string& event = "clicked");
  std::string activate();
  std::string secondary_activate();
  std::string scroll();
  // Event with an argument of the wrong type (a text where an int belongs).
  std::string bad_event();

  struct State;

 private:
  std::shared_ptr<State> state_;
  bool running_ = false;
  std::jthread thread_;
};

}  // namespace vakro::test_support
