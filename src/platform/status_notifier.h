#pragma once
// The notification-area icon on Linux desktops: a StatusNotifierItem with
// a com.canonical.dbusmenu menu on the session bus. One connection, owned
// by the tray's own thread (sd-bus is not thread-safe); the owner's changes
// of menu and tooltip reach that thread through a queue and an eventfd. A
// tray exists only when a StatusNotifierWatcher accepts the item. When the
// connection ends the icon is gone until the thread, trying again with a
// growing pause, has connected and registered the item anew.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vakro::platform {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // straight alpha, top row first
};

// A menu tree; every item gets an id unique in the process, so a click on
// an item of a replaced menu never names an item of the new one.
class TrayMenu {
 public:
  struct Node {
    std::int32_t id = 0;
    std::int32_t parent = 0;  // 0: the root
    bool separator = false;
    bool submenu = false;
    std::string label;
    bool enabled = true;
  };
  std::int32_t add_item(std::string label, bool enabled, std::int32_t parent = 0);
  std::int32_t add_submenu(std::string label);
  void add_separator();
  [[nodiscard]] const std::vector<Node>& nodes() const { return nodes_; }

 private:
  std::vector<Node> nodes_;
};

struct TrayHandlers {
  std::function<void(std::int32_t id)> menu_clicked;  // an enabled item, "clicked"
  std::function<void()> activated;                    // the icon's primary click
  // The icon went (false, with the cause in words) or came back (true).
  std::function<void(bool present, const std::string& cause)> presence_changed;
};

struct TrayIconOptions {
  std::string id;     // the application identity
  std::string title;  // the display name
  std::string tooltip;
  RgbaImage icon;
  // The log target of the tray thread's "internal error: " record.
  std::string log_target = "VakroLauncher::tray";
};

class StatusNotifierTray {
 public:
  // The error text when there is no session bus or no watcher accepts the item.
  // The causes begin "no session bus: " and "no tray host on the bus: ".
  [[nodiscard]] static std::expected<std::unique_ptr<StatusNotifierTray>, std::string> create(
      TrayIconOptions options, TrayMenu menu, TrayHandlers handlers);
  ~StatusNotifierTray();
  StatusNotifierTray(const StatusNotifierTray&) = delete;
  StatusNotifierTray& operator=(const StatusNotifierTray&) = delete;

  // Any thread; applied on the tray's thread.
  void set_menu(TrayMenu menu);
  void set_tooltip(std::string text);
  // Whether the item is registered on a live connection. Any thread.
  [[nodiscard]] bool present() const;

  struct Impl;

 private:
  explicit StatusNotifierTray(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace vakro::platform
