/*
 * Exercises the start and the end of the launcher process piece by piece, without opening a
 * window. The first tests cover what passes between threads: wakes that merge into one value, a
 * backend built on a side thread whose value or exception reaches the taker, and log records held
 * back meanwhile. Code that ends the process runs in a death test's child and is judged by its
 * exit code and stderr. The watchdogs take their sleep as a function, so no test waits for real
 * seconds. The remaining tests feed tables or an in-memory registry to the adapter choice, the
 * motion setting and the shell hooks.
 */
#include <signal.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "backend/services.h"
#include "platform/file_registry.h"
#include "platform/system_fakes.h"
#include "shell/adapter.h"
#include "shell/end_signals.h"
#include "shell/launcher.h"
#include "shell/logging.h"
#include "shell/process_end.h"
#include "shell/shell_hooks_handle.h"
#include "shell/side_build.h"
#include "shell/tray.h"
#include "shell/wake.h"
#include "store/autostart.h"
#include "support/named_rows.h"
#include "support/scoped_environment.h"
#include "support/temporary_folder.h"

namespace vakro::shell {
namespace {

using namespace std::chrono_literals;

// One wake comes from another thread and one from this one, yet only the first try_take finds a
// value. The last wait has a deadline of now and must say TimedOut, not NoSender, because the
// channel and the slot still hold senders.
TEST(WakeChannel, AnyNumberOfWakesBeforeAPassLeaveOneValue) {
  WakeChannel channel = make_wake_channel();
  auto slot = std::make_shared<ContextSlot>(channel.sender);
  // Joined before the second wake, so both wakes are in before the first take.
  std::thread([&] { wake_ui(*slot); }).join();
  wake_ui(*slot);
  EXPECT_TRUE(channel.receiver.try_take());
  EXPECT_FALSE(channel.receiver.try_take());
  EXPECT_EQ(channel.receiver.wait(std::chrono::steady_clock::now()), WakeResult::TimedOut);
}

// The channel dies when the lambda returns and takes its own sender along, which leaves the slot's
// sender as the last one. Resetting the slot on another thread then closes the channel.
TEST(WakeChannel, AWaitEndsWhenTheLastSenderGoes) {
  std::shared_ptr<ContextSlot> slot;
  WakeReceiver receiver = [&] {
    WakeChannel channel = make_wake_channel();
    slot = std::make_shared<ContextSlot>(channel.sender);
    return std::move(channel.receiver);
  }();
  std::thread([slot = std::move(slot)]() mutable { slot.reset(); }).join();
  // Without a deadline and with no wake sent, only the missing sender can end this wait. A
  // regression here shows as a hang, not as a failed comparison.
  EXPECT_EQ(receiver.wait(std::nullopt), WakeResult::NoSender);
}

TEST(WakeChannel, AWakeRepaintsTheWindowWhileOneExists) {
  WakeChannel channel = make_wake_channel();
  ContextSlot slot(channel.sender);
  auto gui = ui::GuiContext::create();
  (void)gui->take_window_commands();
  // From here a wake also asks this context for a repaint, besides sending on the channel.
  set_context_slot(slot, gui);
  wake_ui(slot);
  EXPECT_TRUE(gui->repaint_deadline().has_value());
  set_context_slot(slot, nullptr);
  // A count of one shows that clearing the slot dropped its reference and that the wake kept none
  // of its own.
  EXPECT_EQ(gui.use_count(), 1);
}

// What the build wrote, plain data with no lock of its own: the taker reads
// it whole, which the thread sanitizer checks in its build.
struct Built {
  std::thread::id builder;
  std::vector<int> rows;
};

// The value is a move-only unique_ptr, so take has to move it out. The thread id recorded by the
// build must differ from the taker's, and the last of the 1000 rows is 999.
TEST(SideBuild, TheTakerSeesWhatTheBuildWroteOnItsOwnThread) {
  SideBuild<std::unique_ptr<Built>> building("side-test", [] {
    auto built = std::make_unique<Built>();
    built->builder = std::this_thread::get_id();
    for (int i = 0; i < 1000; ++i) built->rows.push_back(i);
    return built;
  });
  const std::unique_ptr<Built> built = building.take();
  EXPECT_NE(built->builder, std::this_thread::get_id());
  ASSERT_EQ(built->rows.size(), 1000u);
  EXPECT_EQ(built->rows.back(), 999);
}

// The inner catch checks the text, then rethrows so that EXPECT_THROW can check the type. Both
// must survive the trip from the building thread.
TEST(SideBuild, WhatTheBuildThrowsIsThrownWhereTheValueIsTaken) {
  SideBuild<int> building("side-test", []() -> int { throw std::runtime_error("no backend"); });
  EXPECT_THROW(
      {
        try {
          (void)building.take();
        } catch (const std::runtime_error& failure) {
          EXPECT_STREQ(failure.what(), "no backend");
          throw;
        }
      },
      std::runtime_error);
}

// The window opens beside the backend's build and logs after it all the
// same: the held thread's records follow those other threads wrote
// meanwhile, in their own order; an error goes out at once, with what was
// held before it.
TEST(HeldRecords, TheHeldThreadsRecordsFollowTheOthersUntilReleasedOrAnError) {
  // Keeps the order in which records reached the capture, which is what the test compares.
  const auto messages = [](const log::Capture& capture) {
    std::vector<std::string> out;
    for (const log::Record& record : capture.records()) out.push_back(record.message);
    return out;
  };
  {
    log::Capture capture;
    // Holding applies to the thread that calls install, so the test's own records wait while those
    // of the spawned thread pass straight through.
    const std::shared_ptr<HeldRecords> held = HeldRecords::install();
    log::info(kShellTarget, "window 1");
    std::thread([] { log::info(kShellTarget, "backend"); }).join();
    log::warn(kShellTarget, "window 2");
    EXPECT_EQ(messages(capture), std::vector<std::string>{"backend"});
    // Releasing lets out "window 1" and "window 2" in their own order, behind "backend". The
    // record logged afterwards is no longer held and comes last.
    held->release();
    log::info(kShellTarget, "after");
    EXPECT_EQ(messages(capture), (std::vector<std::string>{"backend", "window 1", "window 2", "after"}));
  }
  {
    log::Capture capture;
    const std::shared_ptr<HeldRecords> held = HeldRecords::install();
    log::info(kShellTarget, "window");
    // The error pushes out "window" ahead of itself, without a call to release. "backend" is
    // logged later and so comes third.
    log::error(kShellTarget, "internal error: broken");
    std::thread([] { log::info(kShellTarget, "backend"); }).join();
    EXPECT_EQ(messages(capture), (std::vector<std::string>{"window", "internal error: broken", "backend"}));
    // The error also ended the holding: the current sink is no longer the holder.
    EXPECT_NE(log::current_sink().get(), held.get());
  }
}

// Scripted services whose part of the backend's build fails, as a fault
// in any step of the build would.
class FailingBuild final : public backend::UnavailableServices {
 public:
  std::optional<backend::LauncherInstallState> load_launcher_install_state(const store::UserDirs&) override {
    // Thrown from inside the build, so it has to cross to the thread that takes the backend before
    // it can escape run_launcher.
    throw std::runtime_error("the install state is unreadable");
  }
};

// A fault while the backend is built ends the process as it did when the
// build ran on the main thread: the fault hook's record, then abort. Here
// no window opens; the window's own case opens one first.
TEST(StartDeathTest, AFaultWhileTheBackendIsBuiltEndsTheStartThroughTheFaultHook) {
  // In this style the child runs the test binary anew instead of continuing a fork, so the threads
  // of the start begin in a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test_support::TemporaryFolder home;
  test_support::Environment environment;
  environment.set("DISPLAY", nullptr);
  environment.set("HOME", home.path().c_str());
  // Together with HOME this keeps the start's files in the temporary folder, away from the user's
  // own.
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    environment.set(name, home.path().c_str());
  LauncherParts parts;
  parts.services = std::make_shared<FailingBuild>();
  parts.storage_folder = [&] { return std::optional(home.path() / "window"); };
  const std::vector<std::string_view> args;
  // As in main, nothing catches what escapes the start.
  const auto start = [&]() noexcept { (void)run_launcher(args, stdout, parts); };
  EXPECT_DEATH(start(),
               "ERROR VakroLauncher::logging\\] internal error: std::runtime_error: the install state is "
               "unreadable");
}

// One choice: the adapters in the order they were listed, whether there is a window surface to
// present to, and the expected index into that list or the error text.
struct AdapterRow {
  std::string name;
  bool low_power;
  std::vector<GraphicsAdapter> adapters;
  bool surface;
  std::expected<std::size_t, std::string> chosen;
};
class Adapters : public testing::TestWithParam<AdapterRow> {};
TEST_P(Adapters, Choose) {
  const AdapterRow& row = GetParam();
  EXPECT_EQ(select_adapter(row.low_power, row.adapters, row.surface), row.chosen);
}
// The last flag tells whether the adapter can present to the surface; false rules it out, but only
// when the row has a surface. The flag before it outweighs the device kind: in directx12_first the
// CPU adapter at index 1 beats a discrete one that lacks it.
const GraphicsAdapter kIntegrated{"integrated", DeviceKind::IntegratedGpu, true, true};
const GraphicsAdapter kDiscrete{"discrete", DeviceKind::DiscreteGpu, true, true};
const GraphicsAdapter kDiscreteNoSurface{"discrete", DeviceKind::DiscreteGpu, true, false};
const GraphicsAdapter kDiscreteGl{"discrete-gl", DeviceKind::DiscreteGpu, false, true};
const GraphicsAdapter kCpu{"cpu", DeviceKind::Cpu, true, true};
const GraphicsAdapter kVirtual{"virtual", DeviceKind::VirtualGpu, true, true};
// The same pair gives 0 with a surface and 1 without, because the discrete adapter that cannot
// present counts again. Two equal adapters give the lower index, and a list with no usable adapter
// gives an error, not an index.
INSTANTIATE_TEST_SUITE_P(
    Shell, Adapters,
    testing::Values(
        AdapterRow{"discrete_by_default", false, {kIntegrated, kDiscrete}, true, 1},
        AdapterRow{"integrated_for_low_power", true, {kIntegrated, kDiscrete}, true, 0},
        AdapterRow{"never_one_that_cannot_present", false, {kIntegrated, kDiscreteNoSurface}, true, 0},
        AdapterRow{"without_surface_all_count", false, {kIntegrated, kDiscreteNoSurface}, false, 1},
        AdapterRow{"directx12_first", false, {kDiscreteGl, kCpu}, true, 1},
        AdapterRow{"virtual_before_cpu", false, {kCpu, kVirtual}, true, 1},
        AdapterRow{"earlier_wins_a_tie", false, {kDiscrete, kDiscrete}, true, 0},
        AdapterRow{"none",
                   false,
                   {kDiscreteNoSurface},
                   true,
                   std::unexpected(std::string("no graphics adapter can draw to the window"))}),
    rows::row_name<AdapterRow>);

// The death tests match stderr, so the child needs a logger that echoes there. Each test calls
// this inside the dying statement, which leaves the parent's sink alone.
void install_echoing_logger() {
  log::set_sink(
      std::make_shared<ShellLogger>(LogFilter::standard(), LogWriter(std::make_shared<LogState>(), true)));
}

// The sleeper returns at once and aborts on any length but three seconds. A wrong delay therefore
// shows as a death by signal instead of exit code 0.
TEST(ProcessEndDeathTest, TheQuitWatchdogEndsTheProcessAfterThreeSeconds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_echoing_logger();
        quit_watchdog([](std::chrono::milliseconds slept) {
          if (slept != 3s) std::abort();
        });
      },
      testing::ExitedWithCode(0),
      "WARN  VakroLauncher\\] the window did not close after Quit: exiting\n.*INFO  VakroLauncher\\] Vakro "
      "Launcher exits");
}

// The first call finds no quit pending and must return after one 2 s sleep; if it ended the
// process, the test program itself would go. The threadsafe child repeats this part before it
// reaches the exit statement.
TEST(ProcessEndDeathTest, TheTrayExitWatchdogEndsTheProcessOnlyWhenTheExitWasNotTaken) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WakeChannel channel = make_wake_channel();
  auto slot = std::make_shared<ContextSlot>(channel.sender);
  std::vector<std::chrono::milliseconds> slept;
  tray_exit_watchdog(slot, [&](std::chrono::milliseconds d) { slept.push_back(d); });
  EXPECT_EQ(slept, std::vector<std::chrono::milliseconds>{2s});

  // Still set after the sleep means that no pass took the quit, so the second call has to end the
  // process.
  slot->quit_pending = true;
  EXPECT_EXIT(
      {
        install_echoing_logger();
        tray_exit_watchdog(slot, [](std::chrono::milliseconds) {});
      },
      testing::ExitedWithCode(0),
      "WARN  VakroLauncher\\] the window did not answer a quit from the tray: exiting\n.*Vakro Launcher "
      "exits");
}

// Follows the tray watchdog's pattern, with the slot's end_signal as the mark. With no signal
// stored the call sleeps 2 s and returns.
TEST(ProcessEndDeathTest, TheEndSignalWatchdogEndsTheProcessOnlyWhenNoPassTookTheSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WakeChannel channel = make_wake_channel();
  auto slot = std::make_shared<ContextSlot>(channel.sender);
  std::vector<std::chrono::milliseconds> slept;
  end_signal_watchdog(slot, [&](std::chrono::milliseconds d) { slept.push_back(d); });
  EXPECT_EQ(slept, std::vector<std::chrono::milliseconds>{2s});

  // The stored number is also what the warning names, hence SIGTERM in the expected text.
  slot->end_signal = SIGTERM;
  EXPECT_EXIT(
      {
        install_echoing_logger();
        end_signal_watchdog(slot, [](std::chrono::milliseconds) {});
      },
      testing::ExitedWithCode(0),
      "WARN  VakroLauncher\\] the window did not answer SIGTERM: exiting\n.*Vakro Launcher exits");
}

struct MaskRow {
  std::string name;
  // With nullopt nothing is written, so the reader meets a missing value.
  std::optional<platform::RegistryValue> value;
  bool reduced;
};
class ReduceMotion : public testing::TestWithParam<MaskRow> {};
TEST_P(ReduceMotion, ReadsTheFifthByteOfTheMask) {
  platform::testing::MemoryRegistry registry;
  if (GetParam().value) {
    ASSERT_TRUE(registry.set_value(platform::kCurrentUser, "Control Panel\\Desktop", "UserPreferencesMask",
                                   *GetParam().value));
  }
  EXPECT_EQ(system_reduce_motion(registry), GetParam().reduced);
}
platform::RegistryValue mask(std::vector<std::uint8_t> bytes) {
  return platform::RegistryValue::binary(bytes);
}
// The first two rows differ only in the fifth byte, 0x12 against 0x10, so bit 0x02 decides: clear
// means reduced motion. A value that is missing or too short leaves motion on. The undefined type
// carries five zero bytes, whose clear bit would mean reduced, so its false can come only from the
// type check.
INSTANTIATE_TEST_SUITE_P(
    Shell, ReduceMotion,
    testing::Values(MaskRow{"animations_on", mask({0x9e, 0x1e, 0x07, 0x80, 0x12, 0x00, 0x00, 0x00}), false},
                    MaskRow{"animations_off", mask({0x9e, 0x1e, 0x07, 0x80, 0x10, 0x00, 0x00, 0x00}), true},
                    MaskRow{"four_bytes", mask({0x9e, 0x1e, 0x07, 0x80}), false},
                    MaskRow{"missing", std::nullopt, false},
                    MaskRow{"undefined_type",
                            platform::RegistryValue{static_cast<platform::ValueType>(99), {0, 0, 0, 0, 0}},
                            false}),
    rows::row_name<MaskRow>);

TEST(ShellHooks, AnswerFromTheFlagsAndRequestQuitOnce) {
  platform::testing::MemoryRegistry registry;
  ShellServices services{&registry, {}};
  ShellFlags flags;
  ShellHooksHandle handle(flags, services);
  // The window reaches the handle only through the interface.
  ui::state::ShellHooks& hooks = handle;
  EXPECT_EQ(hooks.own_window_frame(), ui::state::WindowFrame::Own);
  EXPECT_FALSE(hooks.has_tray());
  // Changed after the handle was built: the hooks must read the flags at each call, not a copy
  // taken at construction.
  flags.tray_available = true;
  EXPECT_TRUE(hooks.has_tray());
  EXPECT_FALSE(hooks.can_show_on_current_desktop());
  hooks.request_quit();
  // A second request must leave the flag set, not toggle it.
  hooks.request_quit();
  EXPECT_TRUE(flags.quit_requested);
}

// The log-in item is the registry's Run value: the answer follows what was
// written there, by the hooks or by anyone else.
TEST(ShellHooks, LoginItemFollowsTheRunValue) {
  platform::testing::MemoryRegistry registry;
  ShellServices services{&registry, {}};
  ShellFlags flags;
  ShellHooksHandle handle(flags, services);
  ui::state::ShellHooks& hooks = handle;
  // An empty registry gives a definite false, not nullopt.
  EXPECT_EQ(hooks.autostart_enabled(), std::optional<bool>(false));
  ASSERT_TRUE(hooks.set_autostart(true));
  EXPECT_EQ(hooks.autostart_enabled(), std::optional<bool>(true));
  // Written past the hooks, so an answer remembered from set_autostart would be wrong here.
  ASSERT_TRUE(store::write_autostart_entry(registry, false));
  EXPECT_EQ(hooks.autostart_enabled(), std::optional<bool>(false));
  ASSERT_TRUE(store::write_autostart_entry(registry, true));
  EXPECT_EQ(hooks.autostart_enabled(), std::optional<bool>(true));
  ASSERT_TRUE(hooks.set_autostart(false));
  EXPECT_EQ(hooks.autostart_enabled(), std::optional<bool>(false));
}

TEST(ShellHooks, ALoginItemThatCannotBeWrittenGivesTheRegistrysReason) {
  // With this relative folder the registry's write fails, which is the failure the test needs.
  platform::FileRegistry broken("relative/folder");
  ShellServices services{&broken, {}};
  ShellFlags flags;
  ShellHooksHandle handle(flags, services);
  ui::state::ShellHooks& hooks = handle;
  const auto changed = hooks.set_autostart(true);
  ASSERT_FALSE(changed.has_value());
  EXPECT_TRUE(changed.error().starts_with("couldn't change the startup list")) << changed.error();
  // A failed write leaves the item off, and reading it still gives an answer.
  EXPECT_EQ(hooks.autostart_enabled(), std::optional<bool>(false));
}

// The caller gets no error from show_toast: the sender's reason ends up in the log as a warning.
// The application name and the desktop entry are filled in by show_toast, as the caller passes
// only title and body.
TEST(ShellHooks, ANoticeThatCannotBeShownIsAWarning) {
  log::Capture capture;
  std::vector<platform::DesktopNotice> sent;
  show_toast(
      [&](const platform::DesktopNotice& notice) -> std::expected<void, std::string> {
        sent.push_back(notice);
        return std::unexpected(std::string("no service"));
      },
      "Title", "Body");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].app_name, "Vakro Launcher");
  EXPECT_EQ(sent[0].summary, "Title");
  EXPECT_EQ(sent[0].body, "Body");
  EXPECT_EQ(sent[0].desktop_entry, "example.vakro.vezuzorari");
  EXPECT_TRUE(capture.contains(log::Level::Warn, kShellTarget, "notification: no service"));
}

}  // namespace
}  // namespace vakro::shell
