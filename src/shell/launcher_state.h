#pragma once
// The window state that the window app, the tray pump and the tray-only
// loop share on the main thread, and the channels that feed it.
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/status_notifier.h"
#include "shell/shell_hooks_handle.h"
#include "shell/wake.h"
#include "ui/state/launcher_app.h"
#include "ui/state/tray_model.h"
#include "ui/toolkit/gui_context.h"

namespace vakro::shell {

// An unbounded channel with any number of senders and one receiver; a send
// after the receiver is gone is dropped.
template <typename T>
class Channel {
 public:
  void send(T value) {
    std::lock_guard guard(mutex_);
    if (open_) queue_.push_back(std::move(value));
  }
  [[nodiscard]] std::vector<T> take_all() {
    std::lock_guard guard(mutex_);
    std::vector<T> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    return out;
  }
  void close() {
    std::lock_guard guard(mutex_);
    open_ = false;
    queue_.clear();
  }

 private:
  std::mutex mutex_;
  std::deque<T> queue_;
  bool open_ = true;
};

enum class TrayActionKind : std::uint8_t {
  Open = 0,
  Update = 1,
  Remove = 2,
  CheckForUpdates = 3,
  UpdateAll = 4,
  Show = 5,
  Exit = 6
};

struct TrayAction {
  TrayActionKind kind = TrayActionKind::Show;
  std::string app_id;  // Open, Update and Remove
  bool operator==(const TrayAction&) const = default;
};

// 0, 1, 2 and 4 carry the action of that value; 7 toggle (left click on the
// icon), 8 show, 9 check for updates, 10 exit completely.
struct TrayMessage {
  std::uint8_t code = 8;
  std::string app_id;
  bool operator==(const TrayMessage&) const = default;
};

struct MenuMap {
  std::mutex mutex;
  std::unordered_map<std::int32_t, TrayAction> actions;
};

// The icon as the pump drives it; the StatusNotifierItem in the program,
// a recorder in tests.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void set_menu(platform::TrayMenu menu) = 0;
  virtual void set_tooltip(std::string text) = 0;
  // False while the desktop shows no icon (its bus connection ended). Any thread.
  [[nodiscard]] virtual bool present() const { return true; }
};
using TrayFactory = std::function<std::expected<std::unique_ptr<TrayIcon>, std::string>(
    platform::TrayIconOptions, platform::TrayMenu, platform::TrayHandlers)>;
[[nodiscard]] TrayFactory status_notifier_factory();

struct TrayModelKey {
  std::vector<ui::state::TrayEntry> entries;
  std::uint64_t badge = 0;
  std::string language;
  bool operator==(const TrayModelKey&) const = default;
};

struct TrayObjects {
  std::shared_ptr<Channel<TrayMessage>> messages;
  std::unique_ptr<TrayIcon> icon;
  std::string tooltip;
  std::optional<TrayModelKey> model;
  std::shared_ptr<MenuMap> menu_actions;
  // When "Check for updates" last started a check (the monotonic clock).
  std::optional<std::chrono::steady_clock::time_point> last_check;
};

// 0: show; 1: a newer launcher asks this one to quit.
using InstanceMessage = std::uint8_t;
// Takes every waiting instance message without blocking.
using InstanceMessages = std::function<std::vector<InstanceMessage>()>;

struct LauncherState {
  explicit LauncherState(ui::state::LauncherApp built) : app(std::move(built)) {}

  ui::state::LauncherApp app;
  InstanceMessages instance_messages;
  std::shared_ptr<Channel<std::chrono::nanoseconds>> repaints;
  std::optional<TrayObjects> tray;
  std::optional<std::filesystem::path> settings_file;
  std::shared_ptr<ui::GuiContext> gui;
  std::shared_ptr<ContextSlot> slot;
  ShellFlags flags;
  bool settings_loaded = false;
  bool closed_to_tray = false;
  ShellServices services;
  const platform::Clock* clock = &platform::system_clock();
  TrayFactory tray_factory;  // empty: the StatusNotifierItem
  // Empty: the real watchdogs, which end the process.
  std::function<void()> start_quit_watchdog;
  std::function<void(std::shared_ptr<ContextSlot>)> start_exit_watchdog;
};

}  // namespace vakro::shell
