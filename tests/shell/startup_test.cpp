#include <signal.h>

#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/file_registry.h"
#include "platform/system_fakes.h"
#include "shell/adapter.h"
#include "shell/end_signals.h"
#include "shell/launcher.h"
#include "shell/logging.h"
#include "shell/process_end.h"
#include "shell/shell_hooks_handle.h"
#include "shell/tray.h"
#include "shell/wake.h"
#include "store/autostart.h"
#include "support/named_rows.h"

namespace vakro::shell {
namespace {

using namespace std::chrono_literals;

TEST(WakeChannel, AnyNumberOfWakesBeforeAPassLeaveOneValue) {
  WakeChannel channel = make_wake_channel();
  auto slot = std::make_shared<ContextSlot>(channel.sender);
  std::thread([&] { wake_ui(*slot); }).join();
  wake_ui(*slot);
  EXPECT_TRUE(channel.receiver.try_take());
  EXPECT_FALSE(channel.receiver.try_take());
  EXPECT_EQ(channel.receiver.wait(std::chrono::steady_clock::now()), WakeResult::TimedOut);
}

TEST(WakeChannel, AWaitEndsWhenTheLastSenderGoes) {
  std::shared_ptr<ContextSlot> slot;
  WakeReceiver receiver = [&] {
    WakeChannel channel = make_wake_channel();
    slot = std::make_shared<ContextSlot>(channel.sender);
    return std::move(channel.receiver);
  }();
  std::thread([slot = std::move(slot)]() mutable { slot.reset(); }).join();
  EXPECT_EQ(receiver.wait(std::nullopt), WakeResult::NoSender);
}

TEST(WakeChannel, AWakeRepaintsTheWindowWhileOneExists) {
  WakeChannel channel = make_wake_channel();
  ContextSlot slot(channel.sender);
  auto gui = ui::GuiContext::create();
  (void)gui->take_window_commands();
  set_context_slot(slot, gui);
  wake_ui(slot);
  EXPECT_TRUE(gui->repaint_deadline().has_value());
  set_context_slot(slot, nullptr);
  EXPECT_EQ(gui.use_count(), 1);
}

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
const GraphicsAdapter kIntegrated{"integrated", DeviceKind::IntegratedGpu, true, true};
const GraphicsAdapter kDiscrete{"discrete", DeviceKind::DiscreteGpu, true, true};
const GraphicsAdapter kDiscreteNoSurface{"discrete", DeviceKind::DiscreteGpu, true, false};
const GraphicsAdapter kDiscreteGl{"discrete-gl", DeviceKind::DiscreteGpu, false, true};
const GraphicsAdapter kCpu{"cpu", DeviceKind::Cpu, true, true};
const GraphicsAdapter kVirtual{"virtual", DeviceKind::VirtualGpu, true, true};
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

void install_echoing_logger() {
  log::set_sink(
      std::make_shared<ShellLogger>(LogFilter::standard(), LogWriter(std::make_shared<LogState>(), true)));
}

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

TEST(ProcessEndDeathTest, TheTrayExitWatchdogEndsTheProcessOnlyWhenTheExitWasNotTaken) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WakeChannel channel = make_wake_channel();
  auto slot = std::make_shared<ContextSlot>(channel.sender);
  std::vector<std::chrono::milliseconds> slept;
  tray_exit_watchdog(slot, [&](std::chrono::milliseconds d) { slept.push_back(d); });
  EXPECT_EQ(slept, std::vector<std::chrono::milliseconds>{2s});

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

TEST(ProcessEndDeathTest, TheEndSignalWatchdogEndsTheProcessOnlyWhenNoPassTookTheSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WakeChannel channel = make_wake_channel();
  auto slot = std::make_shared<ContextSlot>(channel.sender);
  std::vector<std::chrono::milliseconds> slept;
  end_signal_watchdog(slot, [&](std::chrono::milliseconds d) { slept.push_back(d); });
  EXPECT_EQ(slept, std::vector<std::chrono::milliseconds>{2s});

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
  flags.tray_available = true;
  EXPECT_TRUE(hooks.has_tray());
  EXPECT_FALSE(hooks.can_show_on_current_desktop());
  hooks.request_quit();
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
  EXPECT_EQ(hooks.autostart_enabled(), std::optional<bool>(false));
  ASSERT_TRUE(hooks.set_autostart(true));
  EXPECT_EQ(hooks.autostart_enabled(), std::optional<bool>(true));
  ASSERT_TRUE(store::write_autostart_entry(registry, false));
  EXPECT_EQ(hooks.autostart_enabled(), std::optional<bool>(false));
  ASSERT_TRUE(store::write_autostart_entry(registry, true));
  EXPECT_EQ(hooks.autostart_enabled(), std::optional<bool>(true));
  ASSERT_TRUE(hooks.set_autostart(false));
  EXPECT_EQ(hooks.autostart_enabled(), std::optional<bool>(false));
}

TEST(ShellHooks, ALoginItemThatCannotBeWrittenGivesTheRegistrysReason) {
  platform::FileRegistry broken("relative/folder");
  ShellServices services{&broken, {}};
  ShellFlags flags;
  ShellHooksHandle handle(flags, services);
  ui::state::ShellHooks& hooks = handle;
  const auto changed = hooks.set_autostart(true);
  ASSERT_FALSE(changed.has_value());
  EXPECT_TRUE(changed.error().starts_with("couldn't change the startup list")) << changed.error();
  EXPECT_EQ(hooks.autostart_enabled(), std::optional<bool>(false));
}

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
