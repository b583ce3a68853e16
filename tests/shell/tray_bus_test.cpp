// The tray and the notices on a session bus of the test's own, seen from a
// small desktop that hosts the tray and shows notices.
#include <gtest/gtest.h>

#include "base/log.h"
#include "shell/launcher.h"
#include "shell/logging.h"
#include "shell/process_end.h"
#include "shell_fixture.h"
#include "support/scoped_environment.h"
#include "support/session_bus.h"
#include "support/temporary_folder.h"
#include "support/tray_watcher.h"

namespace vakro::shell {
namespace {

using test_support::TrayWatcher;
using ui::WindowCommand;
using Commands = std::vector<WindowCommand>;

// Turns the top level of a menu into strings that can be compared in one go; children are left
// out. A separator becomes "-", and a disabled "Update all (0)" becomes "Update all (0)
// (disabled)", so a label without the suffix also proves that the entry is enabled.
std::vector<std::string> top_labels(const std::vector<TrayWatcher::MenuNode>& menu) {
  std::vector<std::string> out;
  for (const auto& node : menu)
    out.push_back(node.separator ? "-" : node.label + (node.enabled ? "" : " (disabled)"));
  return out;
}

// Searches the top level only, and the first match wins. A label that is not there gives 0, which
// is the id of the menu's root and not of an entry.
std::int32_t id_of(const std::vector<TrayWatcher::MenuNode>& menu, std::string_view label) {
  for (const auto& node : menu) {
    if (node.label == label) return node.id;
  }
  return 0;
}

// One bus and one desktop for the whole program.
class TrayBus : public ::testing::Test {
 protected:
  // The bus comes first because the watcher lives on it, and the teardown goes the other way
  // round. Both are shared by the tests of this suite, so what one test leaves with the watcher,
  // such as its notices, is still there for the next.
  static void SetUpTestSuite() {
    bus = new test_support::SessionBus();
    watcher = new TrayWatcher();
  }
  static void TearDownTestSuite() {
    delete watcher;
    delete bus;
  }
  void SetUp() override {
    // A machine without the daemon skips these tests instead of failing them.
    if (!bus->running() || !watcher->running()) GTEST_SKIP() << "no dbus-daemon";
  }
  static test_support::SessionBus* bus;
  static TrayWatcher* watcher;
};
test_support::SessionBus* TrayBus::bus = nullptr;
TrayWatcher* TrayBus::watcher = nullptr;

// The real icon on the bus, the rest of the fixture as in the window tests.
struct BusFixture : testing::ShellFixture {
  // An empty factory makes open build the real icon. It has to be cleared before open, as in this
  // constructor.
  BusFixture() { state->tray_factory = {}; }
};

// Counts the menu layouts sent over the bus: one for the first pass, none for a pass that changes
// nothing, and one more when two apps gain an update.
TEST_F(TrayBus, TheItemShowsItsMenuIconAndTooltipAndFollowsTheBadge) {
  BusFixture fixture;
  auto app = fixture.open();
  ASSERT_TRUE(fixture.state->flags.tray_available);
  ASSERT_TRUE(watcher->item().has_value());
  EXPECT_EQ(top_labels(watcher->menu()),
            (std::vector<std::string>{"Check for updates", "Update all (0) (disabled)", "-",
                                      "Show Vakro Launcher", "Exit completely"}));
  EXPECT_EQ(watcher->item_is_menu(), false);
  const auto icon = watcher->icon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 64);
  EXPECT_EQ(icon->height, 64);
  // Four bytes for each pixel: 64 × 64 × 4 = 16384.
  EXPECT_EQ(icon->bytes, 64u * 64u * 4u);
  EXPECT_EQ(watcher->tooltip(), "Vakro Launcher");

  // The baseline is read after open, so the comparisons below count only what the passes send.
  const int start = watcher->layout_updates();
  fixture.pass(*app);  // the first pass builds its own menu
  // The update signal travels over the bus and may arrive after pass has returned, hence the wait.
  ASSERT_TRUE(watcher->wait_for([&] { return watcher->layout_updates() == start + 1; }));
  const auto revision = watcher->menu_revision();

  log::Capture capture;
  fixture.pass(*app);
  // A pass without changes must neither log nor send a new menu, or every frame would cause bus
  // traffic.
  EXPECT_TRUE(capture.records().empty());
  EXPECT_EQ(watcher->menu_revision(), revision);

  // Each row gets 1.0.0 installed, 2.0.0 on offer and a verdict with nothing against it, which
  // together make it count as an update. Two such rows give "Update all (2)".
  for (std::string_view id : {"daduded", "raded"}) {
    ui::state::AppRow& row = *fixture.state->app.find_row(id);
    row.installed_reported = true;
    row.installed = ui::state::testing::installed_at("1.0.0");
    row.offer(ui::state::testing::release_of("2.0.0"), ui::state::testing::kTestMachine);
    row.requirement_verdict = ui::state::RequirementVerdict{{}, false};
  }
  fixture.pass(*app);
  ASSERT_TRUE(watcher->wait_for([&] { return watcher->layout_updates() == start + 2; }));
  const auto menu = watcher->menu();
  const auto labels = top_labels(menu);
  EXPECT_NE(std::ranges::find(labels, "Update all (2)"), labels.end());
  // Stops the test before menu[0] is read from an empty list.
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu[0].children.size(), 3u);  // Open, Update to …, Remove…
  ASSERT_TRUE(
      watcher->wait_for([&] { return watcher->tooltip() == "Vakro Launcher · 2 updates available"; }));
  // Two rows and the tooltip changed, yet the count has risen by just one since the first pass.
  EXPECT_EQ(watcher->layout_updates(), start + 2);  // one for the badge
}

TEST_F(TrayBus, ClicksReachThePumpAndOtherCallsAreIgnoredOrRefused) {
  BusFixture fixture;
  auto app = fixture.open();
  fixture.pass(*app);
  // A revision above 1 means that the first pass's menu has replaced the one from open, so the ids
  // read next belong to the current menu.
  ASSERT_TRUE(watcher->wait_for([&] { return !watcher->menu().empty() && watcher->menu_revision() > 1u; }));
  const auto menu = watcher->menu();

  // An empty string means the call was answered without an error. A middle click, scrolling and a
  // hover are accepted without effect, while an unknown id and a malformed event are refused with
  // InvalidArgs.
  EXPECT_EQ(watcher->secondary_activate(), "");
  EXPECT_EQ(watcher->scroll(), "");
  EXPECT_EQ(watcher->click(id_of(menu, "Show Vakro Launcher"), "hovered"), "");
  EXPECT_EQ(watcher->click(999'999), "org.freedesktop.DBus.Error.InvalidArgs");
  EXPECT_EQ(watcher->bad_event(), "org.freedesktop.DBus.Error.InvalidArgs");
  EXPECT_EQ(fixture.pass(*app), Commands{});  // none of these reached the pump

  log::Capture capture;
  EXPECT_EQ(watcher->click(id_of(menu, "Check for updates")), "");
  EXPECT_EQ(watcher->activate(), "");
  // One pass handles both inputs. The check for updates leaves only a log line, and activating the
  // icon hides the window because it was shown.
  EXPECT_EQ(fixture.pass(*app), Commands{WindowCommand::VisibleOff});
  EXPECT_TRUE(capture.contains(log::Level::Info, kShellTarget, "tray: check for updates"));
  EXPECT_EQ(watcher->click(id_of(menu, "Exit completely")), "");
  // The watchdog is started by the click itself, before any pass runs, since it has to work when
  // the window no longer answers. The close command comes only with the next pass.
  EXPECT_EQ(fixture.exit_watchdogs, 1);
  EXPECT_EQ(fixture.pass(*app), Commands{WindowCommand::Close});
}

// Lists each node before its children, down through the submenus, so the result has one id for
// each entry of the whole menu except the root.
std::vector<std::int32_t> all_ids(const std::vector<TrayWatcher::MenuNode>& nodes) {
  std::vector<std::int32_t> ids;
  for (const auto& node : nodes) {
    ids.push_back(node.id);
    for (const std::int32_t child : all_ids(node.children)) ids.push_back(child);
  }
  return ids;
}

// One call with 1.4 million ids once made a reply over the bus's limit,
// and the bus dropped the tray. A host asks for items it was shown: more
// distinct ids than the menu has are refused, and repeated ids are
// answered once.
TEST_F(TrayBus, GroupPropertiesAnswerNoMoreItemsThanTheMenuHas) {
  BusFixture fixture;
  auto app = fixture.open();
  fixture.pass(*app);
  // Waits for the first pass's menu, so that the ids collected below are not those of the menu it
  // replaced.
  ASSERT_TRUE(watcher->wait_for([&] { return watcher->menu_revision() > 1u; }));
  std::vector<std::int32_t> items = all_ids(watcher->menu());
  ASSERT_FALSE(items.empty());
  items.push_back(0);  // the root
  struct Row {
    std::string_view name;
    std::vector<std::int32_t> ids;
    std::string error;
    std::size_t answered;
  };
  std::vector<std::int32_t> repeated;
  // Goes round the list of items: with six items, index 7 asks for items[1] again. The request is
  // huge but has no more distinct ids than the menu.
  for (int i = 0; i < 1'400'000; ++i) repeated.push_back(items[static_cast<std::size_t>(i) % items.size()]);
  std::vector<std::int32_t> distinct(10'000'000);
  // Ids from 1 to 10,000,000, all different, so the request exceeds the number of items whatever
  // ids the menu uses.
  for (std::size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<std::int32_t>(i + 1);
  const Row rows[] = {
      {"every item once", items, "", items.size()},
      {"every item again and again", std::move(repeated), "", items.size()},
      {"ten million ids", std::move(distinct), "org.freedesktop.DBus.Error.InvalidArgs", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TrayWatcher::GroupAnswer answer = watcher->group_properties(row.ids);
    EXPECT_EQ(answer.error, row.error);
    // Repeats do not add to the answer, and a refused request gets no items at all.
    EXPECT_EQ(answer.items, row.answered);
    // Reading the menu after each request shows that the tray is still on the bus and its menu
    // unchanged.
    EXPECT_EQ(top_labels(watcher->menu()),
              (std::vector<std::string>{"Check for updates", "Update all (0) (disabled)", "-",
                                        "Show Vakro Launcher", "Exit completely"}));
  }
  EXPECT_TRUE(fixture.state->flags.tray_available);
}

TEST_F(TrayBus, TwoNoticesInQuickSuccessionBothShow) {
  ShellFlags flags;
  // Default services carry no scripted sender, so the notices go out over the session bus to the
  // watcher.
  ShellServices services;
  ShellHooksHandle hooks(flags, services);
  // The watcher is shared and keeps earlier notices; counting from here leaves them out.
  const std::size_t before = watcher->notices().size();
  hooks.show_notification("Update ready", "Vakro Photo 2.0 can be installed.");
  hooks.show_notification("Second", "Body two");
  ASSERT_TRUE(watcher->wait_for([&] { return watcher->notices().size() == before + 2; }));
  const auto notices = watcher->notices();
  std::vector<std::string> summaries{notices[before].summary, notices[before + 1].summary};
  // The two may arrive in either order, so the summaries are sorted before they are compared.
  std::ranges::sort(summaries);
  EXPECT_EQ(summaries, (std::vector<std::string>{"Second", "Update ready"}));
  EXPECT_EQ(notices[before].app_name, "Vakro Launcher");
  EXPECT_EQ(notices[before].desktop_entry, "example.vakro.vezuzorari");
}

TEST_F(TrayBus, AStartWhileTheUpdateRunsShowsTheUpdatingNoticeAndWritesNoLog) {
  test_support::TemporaryFolder folder;
  test_support::Environment environment;
  environment.set("XDG_DATA_HOME", (folder.path() / "data").c_str());
  // The sink is global to the program, so the one in use is put back after the run for the tests
  // that follow.
  const auto previous = log::current_sink();
  std::vector<std::string> noted;
  LauncherParts parts;
  parts.self_update_running = [] { return true; };
  parts.note_self_update = [&](std::string_view line) { noted.emplace_back(line); };
  parts.acquire_single_instance =
      [](std::shared_ptr<instance::InstanceShared>) -> std::optional<InstanceMessages> {
    ADD_FAILURE() << "the guard was asked";
    return std::nullopt;
  };
  const std::size_t before = watcher->notices().size();
  std::vector<std::string_view> args;
  EXPECT_EQ(run_launcher(args, stdout, parts), ExitCode::Ok);
  log::set_sink(previous);
  // Checked without waiting: the process would exit right after run_launcher, so the notice has to
  // be delivered before it returns.
  ASSERT_EQ(watcher->notices().size(), before + 1);
  EXPECT_EQ(watcher->notices().back().summary, "Updating Vakro Launcher… / جارٍ تحديث Vakro Launcher…");
  EXPECT_EQ(watcher->notices().back().body,
            "It opens by itself when the update finishes. / سيفتح تلقائيًا عند انتهاء التحديث.");
  EXPECT_EQ(noted, std::vector<std::string>{
                       "a launcher start found the update still running; it exits without opening"});
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "data" / "VeZuzorari" / "logs"));
}

// Two ways to have no tray, each with its own warning: a bus on which nobody hosts tray icons, and
// an address where no bus answers. Both leave tray_available false.
TEST(TrayWithoutDesktop, NoWatcherOrNoBusMeansNoTray) {
  test_support::SessionBus bus;
  if (!bus.running()) GTEST_SKIP() << "no dbus-daemon";
  {
    // This desktop shows notices but does not host the tray.
    TrayWatcher notices_only(false);
    testing::ShellFixture fixture;
    fixture.state->tray_factory = {};
    log::Capture capture;
    auto app = fixture.open(true);
    EXPECT_FALSE(fixture.state->flags.tray_available);
    EXPECT_TRUE(capture.contains(log::Level::Warn, kShellTarget, "no tray icon: no tray host on the bus: "));
    // The window was to start hidden, but without an icon the user could not bring it up, so open
    // asks for it to be shown.
    EXPECT_EQ(fixture.gui->take_window_commands(), Commands{WindowCommand::VisibleOn});
  }
  test_support::Environment environment;
  // Set after the first block, which still needed the working bus.
  environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  testing::ShellFixture fixture;
  fixture.state->tray_factory = {};
  log::Capture capture;
  auto app = fixture.open();
  EXPECT_FALSE(fixture.state->flags.tray_available);
  EXPECT_TRUE(capture.contains(log::Level::Warn, kShellTarget, "no tray icon: no session bus: "));
  // The absence of CancelClose is the point: nothing holds the close back, so the window goes.
  EXPECT_EQ(fixture.pass(*app, {ui::CloseRequested{}}), Commands{});  // a close quits
}

// The desktop's bus went away and came back: while it was gone, closing the
// window quit as without a tray; once it is back the icon and its menu are
// shown again within seconds, and closing hides the window once more.
TEST(TrayReconnect, TheIconComesBackWhenTheBusDoes) {
  test_support::SessionBus bus(true);
  if (!bus.running()) GTEST_SKIP() << "no dbus-daemon";
  auto desktop = std::make_unique<TrayWatcher>();
  settings::Settings settings = settings::default_settings();
  settings.vakro.tray_notice_shown = true;
  testing::ShellFixture fixture(true, settings);
  fixture.state->tray_factory = {};
  auto app = fixture.open();
  ASSERT_TRUE(fixture.state->flags.tray_available);
  ASSERT_TRUE(desktop->wait_for([&] { return desktop->item().has_value(); }));

  log::Capture capture;
  // The watcher goes before the bus it is connected to, and a new one is made only after the bus
  // is up again.
  desktop.reset();
  bus.stop();
  const auto gone_by = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The loss is noticed asynchronously, so passes are run with 20 ms pauses until the flag drops.
  // The 60 s limit turns a missed loss into a failure instead of a hang.
  while (fixture.state->flags.tray_available && std::chrono::steady_clock::now() < gone_by) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fixture.pass(*app);
  }
  ASSERT_FALSE(fixture.state->flags.tray_available);
  EXPECT_TRUE(
      capture.contains(log::Level::Warn, kTrayTarget, "tray icon gone: the session bus connection ended: "));
  EXPECT_EQ(fixture.pass(*app, {ui::CloseRequested{}}), Commands{});

  ASSERT_TRUE(bus.start());
  desktop = std::make_unique<TrayWatcher>();
  ASSERT_TRUE(desktop->running());
  // Waits for a readable menu as well as the item, since registering again is not enough for a
  // usable tray.
  ASSERT_TRUE(desktop->wait_for([&] { return desktop->item().has_value() && !desktop->menu().empty(); },
                                std::chrono::seconds(60)));
  EXPECT_EQ(top_labels(desktop->menu()),
            (std::vector<std::string>{"Check for updates", "Update all (0) (disabled)", "-",
                                      "Show Vakro Launcher", "Exit completely"}));
  EXPECT_TRUE(desktop->icon().has_value());
  const auto back_by = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // No pass has run since the bus came back, and none runs here, so the reconnect must happen
  // without help from the window's thread.
  while (!capture.contains(log::Level::Info, kTrayTarget, "tray icon back") &&
         std::chrono::steady_clock::now() < back_by) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(capture.contains(log::Level::Info, kTrayTarget, "tray icon back"));
  // With the icon back the close is cancelled first and the window then hidden, the opposite of
  // the empty list seen while the bus was gone.
  EXPECT_EQ(fixture.pass(*app, {ui::CloseRequested{}}),
            (Commands{WindowCommand::CancelClose, WindowCommand::VisibleOff}));
  EXPECT_TRUE(fixture.state->flags.tray_available);
}

// "Exit completely" while the main thread is blocked: the tray's watchdog
// ends the process 2 s after the click, before the main thread wakes.
TEST_F(TrayBus, ExitFromTheTrayWhileTheMainThreadIsBlockedEndsTheProcess) {
  // Forked: the parent's watcher hosts the child's item.
  GTEST_FLAG_SET(death_test_style, "fast");
  // All of this runs in the child, with the real watchdog starter in place of the fixture's
  // counter. Exit code 2 means that no item was registered and 1 that the main thread woke after
  // its 3 s sleep, so 0 can come only from the watchdog at 2 s. The child points the inherited
  // watcher at its own item before it reads the menu and clicks. The expected log has the click
  // first, then the warning, then the exit line.
  EXPECT_EXIT(
      {
        log::set_sink(std::make_shared<ShellLogger>(LogFilter::standard(),
                                                    LogWriter(std::make_shared<LogState>(), true)));
        testing::ShellFixture fixture;
        fixture.state->tray_factory = {};
        fixture.state->start_exit_watchdog = start_tray_exit_watchdog;
        auto app = fixture.open();
        const auto item = TrayWatcher::registered_item();
        if (!item) std::exit(2);
        watcher->use_item(*item);
        const auto menu = watcher->menu();
        (void)watcher->click(id_of(menu, "Exit completely"));
        std::this_thread::sleep_for(std::chrono::seconds(3));  // the blocked main thread
        std::fputs("the main thread woke\n", stderr);
        std::exit(1);
      },
      ::testing::ExitedWithCode(0),
      "INFO  VakroLauncher::tray\\] tray: Exit completely\n(.*\n)*.*WARN  VakroLauncher\\] the window did "
      "not answer a "
      "quit from the tray: exiting\n.*INFO  VakroLauncher\\] Vakro Launcher exits");
}

}  // namespace
}  // namespace vakro::shell
