// The window app's passes, the tray pump and the tray-only loop, on a
// scripted backend without a window.
#include <signal.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "base/log.h"
#include "catalog/brand.h"
#include "platform/text_file.h"
#include "shell/end_signals.h"
#include "shell/logging.h"
#include "shell/tray_only.h"
#include "shell_fixture.h"
#include "support/fake_time.h"
#include "support/read_file.h"
#include "support/temporary_folder.h"

namespace vakro::shell {
namespace {
using namespace std::chrono_literals;
using test_support::read_file;
using testing::ShellFixture;
using ui::WindowCommand;
using Commands = std::vector<WindowCommand>;

// Flattens the top level of a menu into strings a test can compare in one go. Nodes with a
// non-zero parent are skipped, so entries nested under another node never appear in the list. A
// disabled item carries the suffix " (disabled)", so matching a bare label also proves the item is
// enabled.
std::vector<std::string> labels(const platform::TrayMenu& menu) {
  std::vector<std::string> out;
  for (const auto& node : menu.nodes()) {
    if (node.parent != 0) continue;
    out.push_back(node.separator ? "-" : node.label + (node.enabled ? "" : " (disabled)"));
  }
  return out;
}

// Searches all nodes, nested ones too, and returns the first exact match. A label that isn't there
// gives 0 rather than a failure, so a mistyped label turns into a click with id 0. An id holds
// only for the menu it was read from: after a rebuild, take it from the newest menu.
std::int32_t id_of(const platform::TrayMenu& menu, std::string_view label) {
  for (const auto& node : menu.nodes()) {
    if (node.label == label) return node.id;
  }
  return 0;
}

// Turns each named row into an installed 1.0.0 with 2.0.0 on offer, so that it counts as one
// update. The result of find_row is dereferenced unchecked, so the ids must be rows the app
// already has.
void offer_updates(ui::state::LauncherApp& app, std::initializer_list<std::string_view> ids) {
  for (std::string_view id : ids) {
    ui::state::AppRow& row = *app.find_row(id);
    row.installed_reported = true;
    row.installed = ui::state::testing::installed_at("1.0.0");
    row.offer(ui::state::testing::release_of("2.0.0"), ui::state::testing::kTestMachine);
    row.requirement_verdict = ui::state::RequirementVerdict{{}, false};
  }
}

// Needs an exact label on a widget of type Button, so plain text with the same wording is not
// taken for one. Gives nullopt when no such button was drawn.
std::optional<ui::Rect> button_rect(const ui::GuiContext& gui, std::string_view label) {
  for (const auto& widget : gui.accessibility()) {
    if (widget.type == ui::WidgetType::Button && widget.label == label) return widget.rect;
  }
  return std::nullopt;
}

// Presses in one pass and releases in the next, as a person clicks.
Commands click(ShellFixture& fixture, ui::WindowAppInterface& app, std::string_view label) {
  // The place is read before either pass runs, so an earlier pass must already have laid the
  // button out where it will stay. That is why the callers run an extra pass after the one that
  // opens the notice.
  const auto rect = button_rect(*fixture.gui, label);
  if (!rect) {
    ADD_FAILURE() << "no button " << label;
    return {};
  }
  const ui::Vec2 at = rect->center();
  // The move comes first in the same pass, so the pointer is over the button when the press
  // arrives.
  Commands commands = fixture.pass(
      app, {ui::PointerMoved{at}, ui::PointerButtonEvent{at, ui::PointerButton::Primary, true, {}}});
  const Commands released =
      fixture.pass(app, {ui::PointerButtonEvent{at, ui::PointerButton::Primary, false, {}}});
  // Commands of both passes are joined in order, so a caller sees the effect of the click
  // whichever of the two passes it came out of.
  commands.insert(commands.end(), released.begin(), released.end());
  return commands;
}

TEST(TrayPump, TheFirstMenuThenOneRebuildPerChangeAndNothingWhenUnchanged) {
  ShellFixture fixture;
  auto app = fixture.open();
  EXPECT_TRUE(fixture.state->flags.tray_available);
  EXPECT_EQ(labels(fixture.icon->first_menu),
            (std::vector<std::string>{"Check for updates", "Update all (0) (disabled)", "-",
                                      "Show Vakro Launcher", "Exit completely"}));
  fixture.pass(*app);
  // The menu given at creation is kept apart in first_menu; this one is the rebuild made by the
  // first pass.
  ASSERT_EQ(fixture.icon->menus.size(), 1u);

  log::Capture capture;
  fixture.pass(*app);
  EXPECT_EQ(fixture.icon->menus.size(), 1u);
  EXPECT_EQ(fixture.icon->tooltips.size(), 2u);  // at creation, then the first pass's
  EXPECT_TRUE(capture.records().empty());

  offer_updates(fixture.state->app, {"daduded", "raded"});
  fixture.pass(*app);
  ASSERT_EQ(fixture.icon->menus.size(), 2u);
  // The plain label is looked for, without " (disabled)": with two updates on offer the item must
  // have become clickable, where it was "Update all (0) (disabled)" before.
  const auto rebuilt = labels(fixture.icon->menus.back());
  EXPECT_NE(std::ranges::find(rebuilt, "Update all (2)"), rebuilt.end());
  EXPECT_EQ(fixture.icon->tooltips.back(), "Vakro Launcher · 2 updates available");
  EXPECT_TRUE(
      capture.contains(log::Level::Info, kTrayTarget, "tray menu rebuilt: 2 installed apps, 2 updates"));
}

TEST(TrayPump, MenuClicksBecomeActionsInArrivalOrder) {
  ShellFixture fixture;
  auto app = fixture.open();
  const platform::TrayMenu& menu = fixture.icon->first_menu;
  log::Capture capture;
  // The handlers only queue a click and wake the window; the check and the toggle take effect in
  // the pass further down, in this order.
  fixture.icon->handlers.menu_clicked(id_of(menu, "Check for updates"));
  fixture.icon->handlers.menu_clicked(999'999);  // not in the menu: nothing
  fixture.icon->handlers.activated();
  EXPECT_TRUE(fixture.wake.receiver.try_take());
  const Commands commands = fixture.pass(*app);
  EXPECT_TRUE(capture.contains(log::Level::Info, kShellTarget, "tray: check for updates"));
  EXPECT_EQ(commands, (Commands{WindowCommand::VisibleOff}));  // the toggle hid the visible window
  // The first pass emptied the queue, so nothing is acted on twice.
  EXPECT_EQ(fixture.pass(*app), Commands{});

  fixture.icon->handlers.activated();
  EXPECT_EQ(fixture.pass(*app),
            (Commands{WindowCommand::VisibleOn, WindowCommand::MinimizedOff, WindowCommand::Focus}));

  // The first pass rebuilt the menu: an item of the old one names nothing now.
  fixture.icon->handlers.menu_clicked(id_of(menu, "Exit completely"));
  // Quitting is marked as soon as the click arrives, not in the next pass, so the flag can be
  // checked right after the handler returns.
  EXPECT_FALSE(fixture.slot->quit_pending);
  fixture.icon->handlers.menu_clicked(id_of(fixture.icon->menus.back(), "Exit completely"));
  EXPECT_TRUE(fixture.slot->quit_pending);
  // Two watchdogs are counted apart: this one starts with the click itself, while quit_watchdogs
  // goes up only once a pass carries the quit out.
  EXPECT_EQ(fixture.exit_watchdogs, 1);
  EXPECT_TRUE(capture.contains(log::Level::Info, kTrayTarget, "tray: Exit completely"));
  EXPECT_EQ(fixture.pass(*app), (Commands{WindowCommand::Close}));
  EXPECT_FALSE(fixture.slot->quit_pending);
  EXPECT_EQ(fixture.quit_watchdogs, 1);
}

TEST(TrayPump, ANewerLaunchersHelloShowsWhileAJobRunsAndQuitsOnceIdle) {
  ShellFixture fixture;
  // One inner list is what a single read of the messages returns: first 1, 0, 1 while the job
  // runs, then a lone 1 when it is over. The second list brings its own 1, so the quit at the end
  // does not show that the earlier ones were remembered.
  std::vector<std::vector<InstanceMessage>> inbox{{1, 0, 1}, {1}};
  fixture.state->instance_messages = [&] {
    if (inbox.empty()) return std::vector<InstanceMessage>{};
    auto next = inbox.front();
    inbox.erase(inbox.begin());
    return next;
  };
  auto app = fixture.open(false, ui::HandleKind::Wayland);
  fixture.state->app.find_row("daduded")->job_phase = backend::progress::Downloading{1, 2};
  EXPECT_EQ(fixture.pass(*app), Commands{WindowCommand::RequestAttention});  // several messages, one action
  fixture.state->app.find_row("daduded")->job_phase.reset();
  EXPECT_EQ(fixture.pass(*app), Commands{WindowCommand::Close});
  EXPECT_EQ(fixture.quit_watchdogs, 1);
}

// 50,000 clicks on "Show" once froze the window for seconds: shows that
// follow each other, from the menu, the window state or a second start,
// are one show.
TEST(TrayPump, ShowsInARowAreOneShow) {
  ShellFixture fixture;
  // Every read returns two more shows, so the pump below has to merge shows from the second start
  // with those clicked in the menu.
  fixture.state->instance_messages = [] { return std::vector<InstanceMessage>{0, 0}; };
  auto app = fixture.open(true);
  // Taking the commands here also clears the VisibleOff of the hidden start.
  EXPECT_EQ(fixture.gui->take_window_commands(), Commands{WindowCommand::VisibleOff});
  const std::int32_t show = id_of(fixture.icon->first_menu, "Show Vakro Launcher");
  for (int i = 0; i < 50'000; ++i) fixture.icon->handlers.menu_clicked(show);
  // The pump is called directly, without a pass, to see the actions themselves before they become
  // window commands.
  const std::vector<WindowAction> actions = pump_tray(*fixture.state, *fixture.gui);
  EXPECT_EQ(actions, std::vector<WindowAction>{WindowAction::Show});

  // A toggle between two shows is no show: all three stand.
  fixture.icon->handlers.menu_clicked(id_of(fixture.icon->menus.back(), "Show Vakro Launcher"));
  fixture.icon->handlers.activated();
  fixture.icon->handlers.menu_clicked(id_of(fixture.icon->menus.back(), "Show Vakro Launcher"));
  // With the hook emptied, the three actions can come only from the clicks and the toggle.
  fixture.state->instance_messages = {};
  EXPECT_EQ(pump_tray(*fixture.state, *fixture.gui),
            (std::vector<WindowAction>{WindowAction::Show, WindowAction::Toggle, WindowAction::Show}));
}

// 20,000 clicks on "Check for updates" once made 117 checks: the tray
// starts none while one runs and at most one a second.
TEST(TrayPump, ClicksOnCheckForUpdatesStartOneCheckAtATimeAndOneASecond) {
  ShellFixture fixture;
  vakro::testing::FakeTime time;
  // The clock is put in place before the app opens. It moves only when the test calls sleep, so
  // the one-second limit can be checked to the millisecond.
  fixture.state->clock = &time;
  auto app = fixture.open();
  // Counts all manual checks sent since the start, so an expected value of 1 after a later click
  // means that click added none. Checks that are not manual are left out.
  const auto checks_asked = [&] {
    return std::ranges::count_if(fixture.host->sent<backend::requests::CheckUpdates>(),
                                 [](const auto& check) { return check.manual; });
  };
  // All the clicks are queued first and then handled by a single pass. The id comes from the
  // newest menu, or from first_menu as long as no pass has rebuilt it.
  const auto click_check = [&](int times) {
    const std::int32_t check =
        id_of(fixture.icon->menus.empty() ? fixture.icon->first_menu : fixture.icon->menus.back(),
              "Check for updates");
    for (int i = 0; i < times; ++i) fixture.icon->handlers.menu_clicked(check);
    fixture.pass(*app);
  };

  log::Capture capture;
  click_check(20'000);
  EXPECT_EQ(checks_asked(), 1);
  // The log is held to the same limit: 20,000 clicks leave one line, not one each.
  std::size_t logged = 0;
  for (const log::Record& record : capture.records())
    logged += record.message == "tray: check for updates" ? 1 : 0;
  EXPECT_EQ(logged, 1u);

  time.sleep(999ms);
  click_check(1);
  EXPECT_EQ(checks_asked(), 1);  // within the second

  // 999 ms and 1 ms make a full second since the first check, so the time limit no longer holds
  // the click back. Only the CheckStarted event delivered in the same pass does, which shows that
  // events are polled before clicks are handled.
  time.sleep(1ms);
  fixture.host->batches.push_back({backend::events::CheckStarted{}});
  click_check(1);  // the check started in this pass's poll
  EXPECT_EQ(checks_asked(), 1);
  time.sleep(5s);
  click_check(3);
  EXPECT_EQ(checks_asked(), 1);  // while it runs

  // The finish arrives in the same pass as the three clicks and is handled first, so one of them
  // may start a check. The other two fall under the limits again, which makes 2 in total.
  fixture.host->batches.push_back({backend::events::CheckFinished{}});
  click_check(3);
  EXPECT_EQ(checks_asked(), 2);
}

// While the desktop shows no icon (its bus connection ended), closing the
// window must not hide it where nothing could bring it back.
TEST(WindowApp, WhileTheTrayIconIsGoneACloseQuits) {
  settings::Settings settings = settings::default_settings();
  // With the notice marked as shown, a close with a working tray hides the window at once.
  // Otherwise the last close of this test would bring up the notice instead.
  settings.vakro.tray_notice_shown = true;
  ShellFixture fixture(true, settings);
  auto app = fixture.open();
  fixture.pass(*app);
  log::Capture capture;
  fixture.icon->present = false;
  fixture.icon->handlers.presence_changed(false,
                                          "the session bus connection ended: Connection reset by peer");
  EXPECT_TRUE(fixture.wake.receiver.try_take());
  EXPECT_TRUE(capture.contains(log::Level::Warn, kTrayTarget,
                               "tray icon gone: the session bus connection ended: Connection reset by "
                               "peer; trying again"));
  // An empty list means that no CancelClose was sent, so the window's own close goes ahead.
  EXPECT_EQ(fixture.pass(*app, {ui::CloseRequested{}}), Commands{});
  EXPECT_FALSE(fixture.state->flags.tray_available);
  EXPECT_TRUE(capture.contains(log::Level::Info, kShellTarget,
                               "window closed: quitting (no tray, or keep running in the tray is off)"));

  // The same icon comes back: availability follows presence both ways, and the next close hides
  // the window again without a new tray being made.
  fixture.icon->present = true;
  fixture.icon->handlers.presence_changed(true, {});
  EXPECT_TRUE(capture.contains(log::Level::Info, kTrayTarget, "tray icon back"));
  EXPECT_EQ(fixture.pass(*app, {ui::CloseRequested{}}),
            (Commands{WindowCommand::CancelClose, WindowCommand::VisibleOff}));
  EXPECT_TRUE(fixture.state->flags.tray_available);
}

TEST(TrayPump, RequestQuitTwiceGivesOneQuit) {
  ShellFixture fixture;
  auto app = fixture.open();
  ShellHooksHandle hooks(fixture.state->flags, fixture.state->services);
  // Both requests set the same flag, which the next pass takes and clears, so they end in one
  // Close.
  hooks.request_quit();
  hooks.request_quit();
  log::Capture capture;
  EXPECT_EQ(fixture.pass(*app), Commands{WindowCommand::Close});
  EXPECT_FALSE(fixture.state->flags.quit_requested);
  EXPECT_TRUE(capture.contains(log::Level::Info, kShellTarget, "quit asked in the window"));
  EXPECT_EQ(fixture.pass(*app, {ui::CloseRequested{}}), Commands{});  // quitting: the close goes ahead
}

// A signal to end, told on the signal watch's thread, quits in the next
// pass whatever the tray: the window closes and its host saves.
TEST(EndSignal, TheNextPassQuitsWithOrWithoutATray) {
  for (const bool tray : {true, false}) {
    SCOPED_TRACE(tray ? "tray" : "no tray");
    ShellFixture fixture(tray);
    auto app = fixture.open();
    fixture.pass(*app);
    (void)fixture.wake.receiver.try_take();
    int watchdogs = 0;
    // Only counts the starts, so no real watchdog runs against the test program.
    const ExitWatchdogStarter count = [&](std::shared_ptr<ContextSlot>) { ++watchdogs; };
    log::Capture capture;
    // The thread is joined before anything is checked, so the plain int is never read while the
    // other thread may still change it.
    std::thread([&] {
      on_end_signal(SIGTERM, fixture.slot, count);
      on_end_signal(SIGINT, fixture.slot, count);  // before a pass took the first
    }).join();
    EXPECT_TRUE(fixture.wake.receiver.try_take());
    EXPECT_TRUE(capture.contains(log::Level::Info, kShellTarget, "SIGTERM received: quitting"));
    EXPECT_TRUE(capture.contains(log::Level::Info, kShellTarget, "SIGINT received: quitting"));
    // Two signals came but one watchdog started: the second signal found the first still pending.
    // Both are logged all the same.
    EXPECT_EQ(watchdogs, 1);
    EXPECT_EQ(fixture.pass(*app), Commands{WindowCommand::Close});
    EXPECT_EQ(fixture.slot->end_signal.load(), 0);  // taken: the watchdog lets it be
    EXPECT_EQ(fixture.quit_watchdogs, 1);
    EXPECT_EQ(fixture.pass(*app, {ui::CloseRequested{}}), Commands{});  // quitting: the close goes ahead
  }
}

// Whatever part of the pass changed the settings (here the notice's answer,
// drawn after the pass's logic), the host hears of it after the pass, and
// no more once it stored them.
TEST(WindowApp, ASettingsChangeAnywhereInThePassAsksForASaveUntilStored) {
  ShellFixture fixture;
  auto app = fixture.open();
  fixture.pass(*app);
  settings::PersistedState storage;
  // Storing once sets the state that settings_changed compares with. Without it the later checks
  // could not tell the notice's answer from settings that had never been stored.
  app->store_settings(storage);
  EXPECT_FALSE(app->settings_changed());
  fixture.pass(*app, {ui::CloseRequested{}});
  fixture.pass(*app);  // the notice's first pass only measures it
  // Showing the notice changes no setting; only its answer does.
  EXPECT_FALSE(app->settings_changed());
  EXPECT_EQ(click(fixture, *app, "OK"), Commands{WindowCommand::VisibleOff});
  EXPECT_TRUE(app->settings_changed());
  app->store_settings(storage);
  EXPECT_FALSE(app->settings_changed());
  EXPECT_TRUE(settings::deserialize_settings(*storage.text("settings"))->vakro.tray_notice_shown);
}

TEST(WindowApp, TheFirstCloseShowsTheNoticeAndASecondCloseCountsAsOk) {
  ShellFixture fixture;
  auto app = fixture.open();
  fixture.pass(*app);
  log::Capture capture;
  // CancelClose alone: the window stays open and visible, because the notice is drawn inside it.
  EXPECT_EQ(fixture.pass(*app, {ui::CloseRequested{}}), Commands{WindowCommand::CancelClose});
  EXPECT_TRUE(
      capture.contains(log::Level::Info, kShellTarget, "first close to the tray: showing the notice"));
  EXPECT_TRUE(button_rect(*fixture.gui, "OK").has_value());
  EXPECT_TRUE(button_rect(*fixture.gui, "Don't keep running in the tray").has_value());

  EXPECT_EQ(fixture.pass(*app, {ui::CloseRequested{}}),
            (Commands{WindowCommand::CancelClose, WindowCommand::VisibleOff}));
  EXPECT_TRUE(capture.contains(log::Level::Info, kShellTarget, "closed to the tray (notice acknowledged)"));
  EXPECT_TRUE(fixture.state->app.settings.vakro.tray_notice_shown);

  // Answered: later closes hide at once, without a record.
  const auto before = capture.records().size();
  EXPECT_EQ(fixture.pass(*app, {ui::CloseRequested{}}),
            (Commands{WindowCommand::CancelClose, WindowCommand::VisibleOff}));
  EXPECT_EQ(capture.records().size(), before);
}

TEST(WindowApp, OkHidesAndTurningItOffQuitsAndStoresTheChange) {
  {
    // Each answer gets a fixture of its own, because answering marks the notice as shown and it
    // would not come up a second time.
    ShellFixture fixture;
    auto app = fixture.open();
    fixture.pass(*app, {ui::CloseRequested{}});
    fixture.pass(*app);  // the notice's first pass only measures it
    EXPECT_EQ(click(fixture, *app, "OK"), Commands{WindowCommand::VisibleOff});
    EXPECT_TRUE(fixture.state->app.settings.vakro.tray_notice_shown);
  }
  ShellFixture fixture;
  auto app = fixture.open();
  fixture.pass(*app, {ui::CloseRequested{}});
  fixture.pass(*app);
  log::Capture capture;
  EXPECT_EQ(click(fixture, *app, "Don't keep running in the tray"), Commands{WindowCommand::Close});
  EXPECT_TRUE(capture.contains(log::Level::Info, kShellTarget,
                               "keep running in the tray turned off from the notice; quitting"));
  EXPECT_EQ(fixture.quit_watchdogs, 1);
  settings::PersistedState storage;
  app->store_settings(storage);
  const auto stored = settings::deserialize_settings(*storage.text("settings"));
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->close_to_tray);
  // Turning it off counts as an answer too, so the notice does not come back if the setting is
  // turned on again later.
  EXPECT_TRUE(stored->vakro.tray_notice_shown);
}

TEST(WindowApp, WithoutTrayOrWithCloseToTrayOffACloseQuits) {
  for (bool tray : {false, true}) {
    settings::Settings settings = settings::default_settings();
    // Each round leaves one reason to quit: first there is no tray though the setting is on, then
    // there is a tray but the setting is off.
    settings.close_to_tray = tray ? false : true;
    ShellFixture fixture(tray, settings);
    // Capturing starts before open, because the warning about the missing icon is logged while the
    // app is being opened.
    log::Capture capture;
    auto app = fixture.open();
    EXPECT_EQ(fixture.state->flags.tray_available, tray);
    if (!tray) {
      EXPECT_TRUE(capture.contains(log::Level::Warn, kShellTarget,
                                   "no tray icon: no StatusNotifierWatcher: not there"));
    }
    EXPECT_EQ(fixture.pass(*app, {ui::CloseRequested{}}), Commands{});
    EXPECT_TRUE(capture.contains(log::Level::Info, kShellTarget,
                                 "window closed: quitting (no tray, or keep running in the tray is off)"));
  }
}

TEST(WindowApp, HiddenStartsFollowTheTrayAndTheHandleKind) {
  {
    ShellFixture fixture(false);
    auto app = fixture.open(true);
    // Without a tray nothing could bring a hidden window back, so the request to start hidden is
    // overruled.
    EXPECT_EQ(fixture.gui->take_window_commands(), Commands{WindowCommand::VisibleOn});
  }
  {
    ShellFixture fixture;
    auto app = fixture.open(true, ui::HandleKind::Wayland);
    // Under Wayland the window is closed instead of hidden, and closed_to_tray tells this apart
    // from a quit.
    EXPECT_EQ(fixture.gui->take_window_commands(), Commands{WindowCommand::Close});
    EXPECT_TRUE(fixture.state->closed_to_tray);
  }
  ShellFixture fixture;
  auto app = fixture.open(true);
  EXPECT_EQ(fixture.gui->take_window_commands(), Commands{WindowCommand::VisibleOff});
  fixture.icon->handlers.activated();  // the toggle shows it
  EXPECT_EQ(fixture.pass(*app),
            (Commands{WindowCommand::VisibleOn, WindowCommand::MinimizedOff, WindowCommand::Focus}));
}

TEST(WindowApp, TheFirstOpeningReadsTheSettingsOnceAndMakesOneTray) {
  ShellFixture fixture;
  settings::Settings stored = settings::default_settings();
  stored.close_to_tray = false;
  settings::PersistedState storage;
  settings::save_settings_value(storage, stored);
  auto first = fixture.open(false, ui::HandleKind::Xlib, &storage);
  EXPECT_FALSE(fixture.state->app.settings.close_to_tray);
  // Memory and storage now differ on purpose: storage still says false, so a second reading of it
  // would show up as false below.
  fixture.state->app.settings.close_to_tray = true;
  int trays = 0;
  // This factory counts its calls and fails. A second attempt would show both in the count and in
  // a lost tray_available.
  fixture.state->tray_factory = [&](auto, auto,
                                    auto) -> std::expected<std::unique_ptr<TrayIcon>, std::string> {
    ++trays;
    return std::unexpected(std::string("second tray"));
  };
  auto second = fixture.open(false, ui::HandleKind::Xlib, &storage);
  EXPECT_TRUE(fixture.state->app.settings.close_to_tray);
  EXPECT_EQ(trays, 0);
  EXPECT_TRUE(fixture.state->flags.tray_available);
}

TEST(WindowApp, BackgroundFollowsTheVisuals) {
  ShellFixture fixture;
  auto app = fixture.open();
  EXPECT_EQ(app->background_colour(ui::Visuals::dark()),
            (std::array<float, 4>{18.0f / 255, 19.0f / 255, 22.0f / 255, 1.0f}));
  EXPECT_EQ(app->background_colour(ui::Visuals::light()),
            (std::array<float, 4>{242.0f / 255, 241.0f / 255, 238.0f / 255, 1.0f}));
  EXPECT_TRUE(app->keeps_gui_memory());
  EXPECT_EQ(app->save_interval(), std::chrono::seconds(30));
}

// Records the waits instead of waiting; each wait runs `during` first.
struct RecordedWaits {
  // An empty entry stands for a wait without a time limit.
  std::vector<std::optional<std::chrono::nanoseconds>> waits;
  std::vector<std::chrono::nanoseconds> sleeps;
  // By default every wait ends at once as woken, so a test must end the loop itself with a show or
  // a quit, or it would spin forever.
  std::function<WakeResult()> during = [] { return WakeResult::Woken; };
  // The returned functions hold a pointer to this object, so it must outlive the loop and stay
  // where it is. `during` is looked up at each wait and may still be replaced after this call.
  TrayOnlyWaits get() {
    TrayOnlyWaits w;
    w.wait = [this](WakeReceiver&, std::optional<std::chrono::nanoseconds> timeout) {
      waits.push_back(timeout);
      return during();
    };
    w.sleep = [this](std::chrono::nanoseconds d) { sleeps.push_back(d); };
    return w;
  }
};

struct TrayOnlyFixture : ShellFixture {
  TrayOnlyFixture() {
    app = open(false, ui::HandleKind::Wayland);
    pass(*app);  // the window's one pass: fonts ready, menu built
    state->settings_file = folder.path() / "window-state.txt";
  }
  // Declared in the derived fixture, so the app is destroyed before the state and the gui that the
  // base holds.
  std::unique_ptr<ui::WindowAppInterface> app;
  test_support::TemporaryFolder folder;
};

TEST(TrayOnly, TheShortestRepaintDelayOfThePassBoundsTheWait) {
  TrayOnlyFixture fixture;
  // The instance messages are taken inside the pass: its repaint requests join the poll's.
  int passes = 0;
  fixture.state->instance_messages = [&] {
    // The first pass asks for 60 s and then 2 s, so the wait may last 2 s at most. It may be
    // shorter, as the poll can ask for less. The second pass gets a show, which ends the loop with
    // true.
    if (++passes == 1) {
      fixture.gui->request_repaint_after(60s);
      fixture.gui->request_repaint_after(2s);
      return std::vector<InstanceMessage>{};
    }
    return std::vector<InstanceMessage>{0};
  };
  RecordedWaits waits;
  waits.during = [] { return WakeResult::TimedOut; };
  EXPECT_TRUE(run_tray_only(*fixture.state, fixture.wake.receiver, waits.get()));
  ASSERT_EQ(waits.waits.size(), 1u);
  ASSERT_TRUE(waits.waits[0].has_value());
  EXPECT_LE(*waits.waits[0], std::chrono::nanoseconds(2s));
  EXPECT_GT(*waits.waits[0], std::chrono::nanoseconds(0));
}

TEST(TrayOnly, AWakeFromAnotherThreadEndsTheRealWait) {
  TrayOnlyFixture fixture;
  // A show is reported only when a wake is pending, so the loop can end only after a wake has been
  // offered.
  fixture.state->instance_messages = [&] {
    return fixture.wake.receiver.try_take() ? std::vector<InstanceMessage>{0}
                                            : std::vector<InstanceMessage>{};
  };
  TrayOnlyWaits waits = TrayOnlyWaits::real();
  auto real_wait = waits.wait;
  waits.wait = [&](WakeReceiver& receiver, std::optional<std::chrono::nanoseconds> timeout) {
    // The thread is detached and may outlast this call, so it gets its own copy of the slot
    // pointer rather than a reference to the fixture.
    std::thread([slot = fixture.slot] { wake_ui(*slot); }).detach();
    const WakeResult result = real_wait(receiver, timeout);
    fixture.slot->wake_sender.offer();  // the next pass sees the show
    return result;
  };
  EXPECT_TRUE(run_tray_only(*fixture.state, fixture.wake.receiver, waits));
}

TEST(TrayOnly, ShowAndQuitInOneCycleQuit) {
  TrayOnlyFixture fixture;
  fixture.icon->handlers.menu_clicked(id_of(fixture.icon->menus.back(), "Show Vakro Launcher"));
  fixture.icon->handlers.menu_clicked(id_of(fixture.icon->menus.back(), "Exit completely"));
  RecordedWaits waits;
  // The loop returns false to quit and true to show the window again. The quit wins although the
  // show was clicked first, and it is settled before any wait.
  EXPECT_FALSE(run_tray_only(*fixture.state, fixture.wake.receiver, waits.get()));
  EXPECT_TRUE(waits.waits.empty());
}

TEST(TrayOnly, WithoutASenderTheLoopSleepsTheRepaintDelay) {
  TrayOnlyFixture fixture;
  RecordedWaits waits;
  (void)fixture.state->repaints->take_all();
  // The poll asks for a repaint each pass, so the loop sleeps that delay and comes round.
  int passes = 0;
  // Despite its name, `passes` counts the waits. The first two report NoSender and each is
  // followed by a sleep; the third reports Woken, and the pass after it gets the show. That gives
  // the two sleeps expected below.
  waits.during = [&] { return ++passes < 3 ? WakeResult::NoSender : WakeResult::Woken; };
  fixture.state->instance_messages = [&] {
    return passes >= 3 ? std::vector<InstanceMessage>{0} : std::vector<InstanceMessage>{};
  };
  EXPECT_TRUE(run_tray_only(*fixture.state, fixture.wake.receiver, waits.get()));
  EXPECT_EQ(waits.sleeps.size(), 2u);
}

TEST(TrayOnly, OneSettingsChangeRewritesTheFileOnceKeepingOtherEntries) {
  TrayOnlyFixture fixture;
  // The entries use CRLF line ends, an escaped quote and a comma after the last one, so the
  // rewrite has to keep such text exactly as it was.
  const std::string other =
      "{\r\n    \"window\": \"1,2,3,4\",\r\n    \"settings\": \"old\",\r\n    \"gui\": \"a\\\"b\",\r\n}";
  const auto file = fixture.folder.write("window-state.txt", other);
  RecordedWaits waits;
  int cycles = 0;
  std::string saved;
  waits.during = [&] {
    ++cycles;
    if (cycles == 1) {
      EXPECT_EQ(read_file(file), other);  // no change yet: untouched
      // The change is made during a wait, so the pass that follows is the first to see it, and the
      // file must be written by the time of the second wait.
      fixture.state->app.settings.notify = !fixture.state->app.settings.notify;
    }
    if (cycles == 2) {
      saved = read_file(file);
      std::filesystem::remove(file);  // a later rewrite would bring it back
    }
    // The toggle brings the window back, which ends the loop with true.
    if (cycles == 3) fixture.icon->handlers.activated();
    return WakeResult::Woken;
  };
  EXPECT_TRUE(run_tray_only(*fixture.state, fixture.wake.receiver, waits.get()));
  EXPECT_EQ(cycles, 3);
  // The file was removed after its one rewrite and nothing else changed, so neither a later cycle
  // nor the end of the loop may write it again.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_NE(saved.find("    \"window\": \"1,2,3,4\",\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("    \"gui\": \"a\\\"b\",\r\n"), std::string::npos) << saved;
  auto parsed = settings::PersistedState::parse(saved);
  ASSERT_TRUE(parsed);
  // Window, settings and gui: the old settings entry was replaced, not joined by a second one.
  EXPECT_EQ(parsed->size(), 3u);
  EXPECT_EQ(settings::deserialize_settings(*parsed->text("settings"))->notify,
            fixture.state->app.settings.notify);
}

// SIGTERM raised in this program while the tray-only loop sleeps: the
// signal watch wakes the loop, which saves the change made meanwhile and
// quits.
TEST(TrayOnly, ASignalToEndWakesTheLoopWhichSavesAndQuits) {
  TrayOnlyFixture fixture;
  std::atomic<int> watchdogs = 0;
  // The watch must be running before the signal is raised, since the default action of SIGTERM
  // would end the whole test program.
  auto watch = platform::TerminationSignals::start([&, slot = fixture.slot](int signal) {
    on_end_signal(signal, slot, [&](std::shared_ptr<ContextSlot>) { ++watchdogs; });
  });
  ASSERT_TRUE(watch) << watch.error();
  TrayOnlyWaits waits = TrayOnlyWaits::real();
  auto real_wait = waits.wait;
  int cycles = 0;
  waits.wait = [&](WakeReceiver& receiver, std::optional<std::chrono::nanoseconds>) {
    if (++cycles == 1) {
      fixture.state->app.settings.notify = !fixture.state->app.settings.notify;
      EXPECT_EQ(::raise(SIGTERM), 0);
      // The loop's own timeout is ignored in favour of a minute, so a lost wake cannot hang the
      // test. It would lead to a second cycle instead, which the check on `cycles` reports.
      return real_wait(receiver, std::chrono::minutes(1));
    }
    // The signal did not end the loop: it is ended otherwise.
    fixture.icon->handlers.menu_clicked(id_of(fixture.icon->menus.back(), "Exit completely"));
    return WakeResult::Woken;
  };
  EXPECT_FALSE(run_tray_only(*fixture.state, fixture.wake.receiver, waits));
  EXPECT_EQ(cycles, 1);
  EXPECT_EQ(watchdogs.load(), 1);
  // Nothing in this test wrote the file beforehand, so what is read here was saved by the loop on
  // its way out.
  auto parsed = settings::PersistedState::parse(read_file(*fixture.state->settings_file));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(settings::deserialize_settings(*parsed->text("settings"))->notify,
            fixture.state->app.settings.notify);
}

TEST(SettingsFile, AnUnparsableFileIsKeptBesideItThenReplaced) {
  test_support::TemporaryFolder folder;
  // The text after the closing brace is what makes the file unparsable; the entry before it is
  // well formed.
  const auto file = folder.write("window-state.txt", "{ \"window\": \"1,2,3,4\" } trailing");
  log::Capture capture;
  save_settings_file(file, settings::default_settings());
  EXPECT_EQ(read_file(folder.path() / "window-state.txt.rejected"), "{ \"window\": \"1,2,3,4\" } trailing");
  EXPECT_TRUE(capture.contains(log::Level::Warn, kSettingsFileTarget, file.string() + ": "));
  auto parsed = settings::PersistedState::parse(read_file(file));
  ASSERT_TRUE(parsed);
  // Nothing is carried over from a file that could not be parsed: the window entry lives on only
  // in the rejected copy.
  EXPECT_EQ(parsed->size(), 1u);
  EXPECT_TRUE(parsed->text("settings").has_value());
}

TEST(SettingsFile, AMissingFileGetsOnlyTheSettingsAndAFailedWriteWarns) {
  test_support::TemporaryFolder folder;
  // The folder "new" does not exist yet, so saving has to create it as well.
  save_settings_file(folder.path() / "new" / "window-state.txt", settings::default_settings());
  auto parsed = settings::PersistedState::parse(read_file(folder.path() / "new" / "window-state.txt"));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->size(), 1u);

  // A plain file in the place of the folder makes the write fail whatever rights the test runs
  // with, which a read-only folder would not do for root.
  folder.write("blocked", "a file where a folder belongs");
  log::Capture capture;
  save_settings_file(folder.path() / "blocked" / "window-state.txt", settings::default_settings());
  EXPECT_TRUE(capture.contains(log::Level::Warn, kShellTarget, "couldn't save the settings: "));
}

}  // namespace
}  // namespace vakro::shell
