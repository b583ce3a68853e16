/*
 * Builds a LauncherState whose edges are scripted, then lets a test open a window app on it and
 * step it one pass at a time. What the shell does comes back as data: window commands from pass,
 * menus and tooltips in the shared IconRecord, repaint requests in a channel, watchdog starts as
 * counts. Input goes in as events to pass or through the tray handlers kept in the record. A test
 * that wants another tray factory sets it before open, since the icon is made there.
 */
#pragma once
// The shell's window state on a scripted backend, with a GUI context driven
// without a window, a tray icon that records what the pump sets and
// watchdog starters that count instead of ending the process.
#include <memory>
#include <string>
#include <vector>

#include "shell/launcher_state.h"
#include "shell/tray.h"
#include "shell/window_app.h"
#include "support/state_fakes.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"

namespace vakro::shell::testing {

struct IconRecord {
  std::vector<platform::TrayMenu> menus;
  std::vector<std::string> tooltips;
  // The menu given at creation stays out of menus, which holds just the later set_menu calls. The
  // creation tooltip, by contrast, is tooltips[0].
  platform::TrayMenu first_menu;
  platform::TrayHandlers handlers;
  bool present = true;  // what the icon answers
};

class RecordingIcon final : public TrayIcon {
 public:
  explicit RecordingIcon(std::shared_ptr<IconRecord> record) : record_(std::move(record)) {}
  void set_menu(platform::TrayMenu menu) override { record_->menus.push_back(std::move(menu)); }
  void set_tooltip(std::string text) override { record_->tooltips.push_back(std::move(text)); }
  [[nodiscard]] bool present() const override { return record_->present; }

 private:
  std::shared_ptr<IconRecord> record_;
};

struct ShellFixture {
  explicit ShellFixture(bool tray = true, settings::Settings settings = settings::default_settings()) {
    auto owned = std::make_unique<ui::state::testing::FakeHost>();
    // Borrowed: ownership moves into the app below, so this pointer is good only while the app
    // keeps the host.
    host = owned.get();
    gui = ui::GuiContext::create();
    driver.emplace(gui);
    GuiFrameContext context(*gui);
    state = std::make_unique<LauncherState>(
        ui::state::build_launcher_app(context, std::move(owned), std::move(settings),
                                      [](std::string_view) { return std::optional<std::string>(); }));
    state->repaints = std::make_shared<Channel<std::chrono::nanoseconds>>();
    gui->set_repaint_callback(
        [repaints = state->repaints](std::chrono::nanoseconds d) { repaints->send(d); });
    state->gui = gui;
    // The counters are reached through this, so the fixture must not be moved once it is built.
    state->start_quit_watchdog = [this] { ++quit_watchdogs; };
    state->start_exit_watchdog = [this](std::shared_ptr<ContextSlot>) { ++exit_watchdogs; };
    state->tray_factory =
        [tray, record = icon](
            platform::TrayIconOptions options, platform::TrayMenu menu,
            platform::TrayHandlers handlers) -> std::expected<std::unique_ptr<TrayIcon>, std::string> {
      if (!tray) return std::unexpected(std::string("no StatusNotifierWatcher: not there"));
      record->first_menu = std::move(menu);
      record->handlers = std::move(handlers);
      record->tooltips.push_back(options.tooltip);
      return std::make_unique<RecordingIcon>(record);
    };
    slot = std::make_shared<ContextSlot>(wake.sender);
  }

  // Opens a window app as the window host would.
  std::unique_ptr<ui::WindowAppInterface> open(bool hidden = false,
                                               ui::HandleKind kind = ui::HandleKind::Xlib,
                                               settings::PersistedState* storage = nullptr) {
    ui::CreationContext creation{gui, storage, kind};
    return create_window_app(*state, slot, hidden)(creation);
  }

  // One pass of the window: the app's logic, then its drawing.
  std::vector<ui::WindowCommand> pass(ui::WindowAppInterface& app, std::vector<ui::InputEvent> events = {}) {
    // Commands are taken after both steps, so what either one asks for comes back from the same
    // call.
    driver->run(
        [&](ui::Ui& root) {
          app.pass_logic(*gui);
          app.draw_pass(root);
        },
        std::move(events));
    return gui->take_window_commands();
  }

  // Members are destroyed in reverse order: the slot and the state go before the driver, the
  // context and the record. An app from open is built on the state, so it has to go before the
  // fixture.
  std::shared_ptr<IconRecord> icon = std::make_shared<IconRecord>();
  ui::state::testing::FakeHost* host = nullptr;
  std::shared_ptr<ui::GuiContext> gui;
  std::optional<ui::HeadlessDriver> driver;
  std::unique_ptr<LauncherState> state;
  WakeChannel wake = make_wake_channel();
  std::shared_ptr<ContextSlot> slot;
  int quit_watchdogs = 0;
  int exit_watchdogs = 0;
};

}  // namespace vakro::shell::testing
