/*
 * Turns launcher state into a tray menu, and clicks on that menu back into launcher work, across
 * two threads. create_tray builds the first menu and gives the icon handlers that run on the
 * tray's thread; they touch shared channel, map and slot objects, queue a message and wake the
 * main thread. pump_tray drains that queue once per pass, applies the messages to the launcher
 * state and returns the window actions its caller must carry out. It then replaces the menu and
 * tooltip when what they show has changed. "Exit completely" also arms a watchdog that ends the
 * process unless the pump clears quit_pending in time.
 */
#include "shell/tray.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "base/log.h"
#include "catalog/brand.h"
#include "shell/logging.h"
#include "shell_icons.h"
#include "text/translate.h"
#include "ui/state/poll.h"
#include "ui/toolkit/fallback_fonts.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/image_cache.h"

namespace vakro::shell {
namespace {

using menu_items::Action;
using menu_items::Separator;
using menu_items::Submenu;

// Fails with a text, not an exception, both when the name is not among the built-in icons and when
// its bytes do not decode within the default limits. The pixels are moved out of the decoded image
// rather than copied.
std::expected<platform::RgbaImage, std::string> decode_icon(std::string_view name) {
  const auto bytes = icons::find(name);
  if (!bytes) return std::unexpected(fmt::format("{} is not built in", name));
  auto decoded = ui::decode_raster(*bytes, ui::ImageLimits{});
  if (!decoded) return std::unexpected(decoded.error());
  return platform::RgbaImage{decoded->width, decoded->height, std::move(decoded->rgba)};
}

// Owns the platform tray and forwards to it, so the pump knows nothing but TrayIcon and a factory
// set in the state can supply another kind of icon.
class StatusNotifierIcon final : public TrayIcon {
 public:
  explicit StatusNotifierIcon(std::unique_ptr<platform::StatusNotifierTray> tray) : tray_(std::move(tray)) {}
  void set_menu(platform::TrayMenu menu) override { tray_->set_menu(std::move(menu)); }
  void set_tooltip(std::string text) override { tray_->set_tooltip(std::move(text)); }
  [[nodiscard]] bool present() const override { return tray_->present(); }

 private:
  std::unique_ptr<platform::StatusNotifierTray> tray_;
};

// A badge of 0 gives the plain display name; any other count picks the singular or plural text. It
// reads the current language, so pump_tray calls it after the poll has set that language.
std::string tooltip_text(std::uint64_t badge) {
  const catalog::Brand& brand = catalog::current_brand();
  if (badge == 0) return brand.launcher.display_name;
  return text::tr_plural(text::current_language(), badge, brand.update_tooltip_one,
                         brand.update_tooltip_many);
}

}  // namespace

TrayFactory status_notifier_factory() {
  return [](platform::TrayIconOptions options, platform::TrayMenu menu,
            platform::TrayHandlers handlers) -> std::expected<std::unique_ptr<TrayIcon>, std::string> {
    // Overwrites whatever log target the caller set; create_tray leaves it unset.
    options.log_target = std::string(kTrayTarget);
    auto tray =
        platform::StatusNotifierTray::create(std::move(options), std::move(menu), std::move(handlers));
    if (!tray) return std::unexpected(tray.error());
    return std::make_unique<StatusNotifierIcon>(std::move(*tray));
  };
}

// Pure: the same entries, badge and language give an equal model, which lets pump_tray skip
// rebuilding by comparing the inputs alone. No apps give five elements: check, update all,
// separator, show, exit. One app adds its submenu and a separator in front, which makes seven.
std::vector<TrayMenuItem> build_tray_menu_model(const std::vector<ui::state::TrayEntry>& entries,
                                                std::uint64_t badge, const text::Language& language) {
  auto item = [&](TrayActionKind kind, const std::string& app_id, std::string label, bool enabled) {
    Action action;
    action.action.kind = kind;
    action.action.app_id = app_id;
    action.label = std::move(label);
    action.enabled = enabled;
    return action;
  };
  // Entries that concern the whole launcher carry an empty app id.
  const std::string none;
  std::vector<TrayMenuItem> model;
  for (const auto& entry : entries) {
    Submenu submenu;
    submenu.title = fmt::format("{} {}", entry.name, entry.version);
    // A busy app keeps its submenu, but every entry in it is disabled, so no second job can be
    // asked for from this menu.
    const bool enabled = !entry.busy;
    submenu.items.push_back(
        item(TrayActionKind::Open, entry.id, std::string(text::tr_in(language, "Open")), enabled));
    // Without an update the entry is left out, not greyed, so "Remove…" moves from third to second
    // place.
    if (entry.update) {
      submenu.items.push_back(item(
          TrayActionKind::Update, entry.id,
          text::fill_placeholders(text::tr_in(language, "Update to {version}"), {{"version", *entry.update}}),
          enabled));
    }
    submenu.items.push_back(
        item(TrayActionKind::Remove, entry.id, std::string(text::tr_in(language, "Remove…")), enabled));
    model.emplace_back(std::move(submenu));
  }
  // Without apps there is nothing to divide, and the menu would otherwise open with a separator.
  if (!entries.empty()) model.emplace_back(Separator{});
  model.emplace_back(item(TrayActionKind::CheckForUpdates, none,
                          std::string(text::tr_in(language, "Check for updates")), true));
  const std::string count = std::to_string(badge);
  // Stays in the menu at a badge of 0, reading "Update all (0)" in English, but cannot be clicked.
  model.emplace_back(item(
      TrayActionKind::UpdateAll, none,
      text::fill_placeholders(text::tr_in(language, "Update all ({count})"), {{"count", count}}), badge > 0));
  model.emplace_back(Separator{});
  model.emplace_back(
      item(TrayActionKind::Show, none, std::string(text::tr_in(language, "Show Vakro Launcher")), true));
  model.emplace_back(
      item(TrayActionKind::Exit, none, std::string(text::tr_in(language, "Exit completely")), true));
  return model;
}

// The platform menu hands out an id for each item as it is added, and the map ties that id to its
// action. The ids belong to this one menu, so the old map is replaced whole, not merged. A
// submenu's own id serves as the parent of its items and gets no action.
std::expected<platform::TrayMenu, std::string> build_native_tray_menu(const std::vector<TrayMenuItem>& model,
                                                                      MenuMap& map) {
  platform::TrayMenu menu;
  std::unordered_map<std::int32_t, TrayAction> local;
  for (const auto& element : model) {
    if (const auto* action = std::get_if<Action>(&element)) {
      local.emplace(menu.add_item(action->label, action->enabled), action->action);
    } else if (const auto* submenu = std::get_if<Submenu>(&element)) {
      const std::int32_t parent = menu.add_submenu(submenu->title);
      for (const auto& item : submenu->items)
        local.emplace(menu.add_item(item.label, item.enabled, parent), item.action);
    } else {
      menu.add_separator();
    }
  }
  // The new map is filled in a local first, so the tray's thread is kept from its lookup just for
  // the move.
  std::lock_guard guard(map.mutex);
  map.actions = std::move(local);
  return menu;
}

std::expected<platform::RgbaImage, std::string> tray_icon_picture() {
  return decode_icon("tray-icon.png");
}

std::expected<platform::RgbaImage, std::string> window_icon_picture() {
  return decode_icon("window-icon.png");
}

// Code 7 becomes a Toggle in pump_tray. The message is queued before the wake, so the pass that
// the wake brings about finds it.
void on_tray_icon_event(Channel<TrayMessage>& channel, ContextSlot& slot) {
  channel.send(TrayMessage{7, {}});
  wake_ui(slot);
}

// Queues no message: pump_tray asks the icon itself whether it is present, so a wake is enough.
void on_tray_presence_changed(bool present, std::string_view cause, ContextSlot& slot) {
  if (present) {
    log::info(kTrayTarget, "tray icon back");
  } else {
    log::warn(kTrayTarget, "tray icon gone: {}; trying again", cause);
  }
  wake_ui(slot);
}

void start_tray_exit_watchdog(std::shared_ptr<ContextSlot> slot) {
  (void)start_detached_thread("tray-watchdog",
                              [slot = std::move(slot)] { tray_exit_watchdog(slot, real_sleep()); });
}

// The action is copied out under the lock and used after it, so the pump can replace the map while
// this click is still being logged and sent. An id the map does not hold is ignored.
void on_tray_menu_event(std::int32_t id, Channel<TrayMessage>& channel, MenuMap& map,
                        const std::shared_ptr<ContextSlot>& slot, const ExitWatchdogStarter& start_watchdog) {
  std::optional<TrayAction> action;
  {
    std::lock_guard guard(map.mutex);
    if (auto found = map.actions.find(id); found != map.actions.end()) action = found->second;
  }
  if (!action) return;
  // Kinds not handled in the switch send their own enum value as the code, which pump_tray
  // compares with plain numbers. Renumbering TrayActionKind would therefore send clicks to the
  // wrong case. The three kinds below get codes of their own and no app id.
  TrayMessage message{static_cast<std::uint8_t>(action->kind), action->app_id};
  switch (action->kind) {
    case TrayActionKind::CheckForUpdates:
      message = {9, {}};
      break;
    case TrayActionKind::Show:
      message = {8, {}};
      break;
    case TrayActionKind::Exit:
      message = {10, {}};
      log::info(kTrayTarget, "tray: Exit completely");
      // Raised before the watchdog starts and before the message goes out. In the other order the
      // pump could clear the flag first, and this store would leave it raised for the watchdog to
      // find.
      slot->quit_pending.store(true);
      start_watchdog(slot);
      break;
    default:
      break;
  }
  channel.send(std::move(message));
  wake_ui(*slot);
}

// The exchange reads and clears the flag in one step. With Exit clicked at 0 s and again at 1 s,
// two watchdogs run; a pump that takes the messages at 1.5 s clears the flag, and both return
// without ending the process.
void tray_exit_watchdog(const std::shared_ptr<ContextSlot>& slot, const Sleep& sleep) {
  sleep(std::chrono::seconds(2));
  if (!slot->quit_pending.exchange(false)) return;
  log::warn(kShellTarget, "the window did not answer a quit from the tray: exiting");
  exit_launcher();
}

// state.tray is written last, so a failure at any step leaves it as it was and returns the reason.
// The handlers hold shared pointers to the channel, the map and the slot, never to the state,
// because they run on another thread and may fire before state.tray is filled.
std::expected<void, std::string> create_tray(LauncherState& state, const std::shared_ptr<ContextSlot>& slot) {
  auto map = std::make_shared<MenuMap>();
  // Starts with no apps and a badge of 0. The stored model and tooltip start out empty too, so the
  // first pump replaces both with the real ones.
  auto menu = build_native_tray_menu(
      build_tray_menu_model({}, 0,
                            ui::state::shown_language(state.app.settings,
                                                      [](const text::Language& shown) {
                                                        return ui::add_cjk_fallback_font(shown).has_value();
                                                      })),
      *map);
  if (!menu) return std::unexpected(menu.error());
  auto icon = tray_icon_picture();
  if (!icon) return std::unexpected(icon.error());
  auto channel = std::make_shared<Channel<TrayMessage>>();
  platform::TrayIconOptions options;
  options.id = std::string(kApplicationId);
  options.title = catalog::current_brand().launcher.display_name;
  options.tooltip = options.title;
  options.icon = std::move(*icon);
  platform::TrayHandlers handlers;
  // A starter set in the state takes the place of the real one, which would end the process.
  ExitWatchdogStarter watchdog =
      state.start_exit_watchdog ? state.start_exit_watchdog : start_tray_exit_watchdog;
  handlers.menu_clicked = [channel, map, slot, watchdog](std::int32_t id) {
    on_tray_menu_event(id, *channel, *map, slot, watchdog);
  };
  handlers.activated = [channel, slot] { on_tray_icon_event(*channel, *slot); };
  handlers.presence_changed = [slot](bool present, const std::string& cause) {
    on_tray_presence_changed(present, cause, *slot);
  };
  // The conditional yields a temporary, which the const reference keeps alive until the function
  // ends.
  const TrayFactory& factory = state.tray_factory ? state.tray_factory : status_notifier_factory();
  auto created = factory(std::move(options), std::move(*menu), std::move(handlers));
  if (!created) return std::unexpected(created.error());
  state.tray =
      TrayObjects{std::move(channel), std::move(*created), {}, std::nullopt, std::move(map), std::nullopt};
  return {};
}

bool launcher_idle(const ui::state::LauncherApp& app) {
  return !app.launcher_operation && std::ranges::none_of(app.apps, [](const ui::state::AppRow& row) {
    return row.job_phase.has_value();
  });
}

namespace {

constexpr auto kTrayCheckSpacing = std::chrono::seconds(1);

// A flood of clicks on "Check for updates" (20,000 once made 117 checks) is
// one check: none starts while one runs, nor within a second of the last.
// The clicks passed over are not logged either.
bool may_start_tray_check(LauncherState& state) {
  // Needs state.tray to be set, since the time of the last check is kept there.
  if (state.app.check_running) return false;
  const auto now = state.clock->monotonic();
  std::optional<std::chrono::steady_clock::time_point>& last = state.tray->last_check;
  if (last && now - *last < kTrayCheckSpacing) return false;
  // Noted for accepted clicks alone, so refused ones do not prolong the wait. If each check ends
  // at once, clicks at 0.0, 0.9 and 1.1 s start checks at 0.0 and 1.1.
  last = now;
  return true;
}

// A show right after a show changes nothing; a flood of them must not
// become a flood of window commands.
void add_window_action(std::vector<WindowAction>& actions, WindowAction action) {
  // Merges neighbours only: Show, Toggle, Show stays three actions, because the Toggle between
  // them may have hidden the window.
  if (action == WindowAction::Show && !actions.empty() && actions.back() == WindowAction::Show) return;
  actions.push_back(action);
}

}  // namespace

// The order matters: presence is noted before the hooks get the flags, the poll runs before the
// language is read, and the tray's messages are applied before the menu is compared. Actions come
// back in the order they arose, and the caller must carry them out in that order.
std::vector<WindowAction> pump_tray(LauncherState& state, ui::GuiContext& gui) {
  std::vector<WindowAction> actions;
  state.flags.tray_available = state.tray && state.tray->icon->present();
  GuiFrameContext context(gui);
  ShellHooksHandle hooks(state.flags, state.services);
  ui::state::poll_backend(state.app, context, hooks);
  if (context.show_requested()) add_window_action(actions, WindowAction::Show);
  // The pump's context, after the poll made the settings' language current.
  const ui::state::ViewContext world =
      ui::state::view_context({gui.input_time(), state.app.host ? state.app.host->unix_now() : 0});

  if (state.instance_messages) {
    const auto messages = state.instance_messages();
    if (!messages.empty()) {
      // A whole batch gives one action. Code 1 among the messages quits an idle launcher; while an
      // update or an app job runs, the same batch shows the window instead.
      const bool asks_quit = std::ranges::any_of(messages, [](InstanceMessage m) { return m == 1; });
      add_window_action(actions,
                        asks_quit && launcher_idle(state.app) ? WindowAction::Quit : WindowAction::Show);
    }
  }

  // A signal asked the launcher to end: it quits whatever runs, as at a log-out.
  if (state.slot && state.slot->end_signal.exchange(0) != 0) actions.push_back(WindowAction::Quit);

  // Without a tray there are no messages and no menu, but a quit asked in the window must still be
  // answered before returning.
  if (!state.tray) {
    if (state.flags.quit_requested) {
      state.flags.quit_requested = false;
      log::info(kShellTarget, "quit asked in the window");
      actions.push_back(WindowAction::Quit);
    }
    return actions;
  }
  TrayObjects& tray = *state.tray;
  // Empties the queue in one go; what arrives during the loop waits for the next pass.
  for (TrayMessage& message : tray.messages->take_all()) {
    switch (message.code) {
      case 0:
        ui::state::tray_open_app(world, state.app, message.app_id);
        break;
      case 1:
        ui::state::tray_update_app(world, state.app, message.app_id);
        break;
      case 2:
        ui::state::tray_remove_app(state.app, message.app_id);
        add_window_action(actions, WindowAction::Show);
        break;
      case 4:
        ui::state::tray_update_all(world, state.app);
        break;
      case 7:
        // Not merged as Show is: two toggles cancel out, so dropping one would change the result.
        actions.push_back(WindowAction::Toggle);
        break;
      case 8:
        add_window_action(actions, WindowAction::Show);
        break;
      case 9:
        if (may_start_tray_check(state)) {
          log::info(kShellTarget, "tray: check for updates");
          ui::state::check_now(state.app);
        }
        break;
      case 10:
        // Tells the watchdog that the exit was taken; left raised, it would end the process within
        // its two seconds.
        if (state.slot) state.slot->quit_pending.store(false);
        actions.push_back(WindowAction::Quit);
        break;
      default:
        break;
    }
  }

  // Built after the messages, so a job they have just started can already show as busy. The
  // language is part of the key because a switch changes every label.
  TrayModelKey key{ui::state::tray_entries(world, state.app), ui::state::tray_badge_count(world, state.app),
                   std::string(world.code())};
  if (!tray.model || *tray.model != key) {
    const text::Language* language = text::language_by_code(key.language);
    auto menu = build_native_tray_menu(
        build_tray_menu_model(key.entries, key.badge, language ? *language : text::english()),
        *tray.menu_actions);
    if (!menu) {
      log::warn(kTrayTarget, "tray menu not rebuilt: {}", menu.error());
    } else {
      tray.icon->set_menu(std::move(*menu));
      log::info(kTrayTarget, "tray menu rebuilt: {} installed apps, {} updates", key.entries.size(),
                key.badge);
    }
    // Noted after a failure as well, so a menu that cannot be built is not tried again every pass
    // but when the key next changes.
    tray.model = key;
  }
  std::string tooltip = tooltip_text(key.badge);
  // Compares the finished text, so a language switch is caught even when the badge stays the same.
  if (tooltip != tray.tooltip) {
    tray.icon->set_tooltip(tooltip);
    tray.tooltip = std::move(tooltip);
  }

  if (state.flags.quit_requested) {
    // Cleared as it is taken, so one request gives one Quit.
    state.flags.quit_requested = false;
    log::info(kShellTarget, "quit asked in the window");
    actions.push_back(WindowAction::Quit);
  }
  return actions;
}

}  // namespace vakro::shell
