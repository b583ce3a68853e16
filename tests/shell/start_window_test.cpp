// Whole starts in a process of their own under Xvfb, on scripted backend
// services: the backend and the window state are built beside the window's
// opening and reach the window before its first pass.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "backend/services.h"
#include "shell/launcher.h"
#include "support/scoped_environment.h"
#include "support/temporary_folder.h"
#include "support/xvfb_display.h"

namespace vakro::shell {
namespace {

// Plain fields, written while the backend is built and read by the window's
// first poll: the thread sanitizer's build checks that the hand-over orders
// the two.
class BuildWatch final : public backend::UnavailableServices {
 public:
  explicit BuildWatch(bool fail) : fail_(fail) {}

  std::optional<backend::LauncherInstallState> load_launcher_install_state(const store::UserDirs&) override {
    if (fail_) throw std::runtime_error("the install state is unreadable");
    built_on_ = std::this_thread::get_id();
    return std::nullopt;
  }
  // The last step of the build.
  void report_failed_self_update(backend::Backend&) override { whole_ = true; }
  // Each pass's poll, on the window's thread; the first one ends the run.
  void drive_update_queue(backend::Backend&, const std::vector<backend::BackendEvent>&) override {
    if (polled_) return;
    polled_ = true;
    if (whole_ && built_on_ != std::this_thread::get_id() && std::this_thread::get_id() == window_thread_)
      std::fputs("the first poll found the backend whole, built on another thread\n", stderr);
    ::kill(::getpid(), SIGTERM);
  }

 private:
  bool fail_;
  std::thread::id window_thread_ = std::this_thread::get_id();
  std::thread::id built_on_;
  bool whole_ = false;
  bool polled_ = false;
};

class StartInAWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const test_support::XvfbDisplay& display = test_support::program_display();
    if (!display.running()) GTEST_SKIP() << display.reason();
    // The display is this process's: the start runs in a fork of it.
    GTEST_FLAG_SET(death_test_style, "fast");
    environment_.set("HOME", home_.path().c_str());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      environment_.set(name, home_.path().c_str());
    environment_.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    environment_.set("BRUSVORN_LAUNCHER_LOCALE", "en");
  }

  // Never returns: the run ends the process.
  [[noreturn]] void start(bool fail) noexcept {
    LauncherParts parts;
    parts.services = std::make_shared<BuildWatch>(fail);
    parts.storage_folder = [this] { return std::optional(home_.path() / "window"); };
    const std::vector<std::string_view> args;
    (void)run_launcher(args, stdout, parts);
    std::_Exit(3);
  }

  test_support::TemporaryFolder home_;
  test_support::Environment environment_;
};

TEST_F(StartInAWindow, TheFirstPassPollsTheBackendBuiltBesideTheWindowWhole) {
  EXPECT_EXIT(
      start(false), testing::ExitedWithCode(0),
      "the first poll found the backend whole, built on another thread\n.*SIGTERM received: quitting\n"
      ".*Vakro Launcher exits");
}

// The window is open when the build's fault reaches it: the process ends as
// when the build ran on the main thread, through the fault hook.
TEST_F(StartInAWindow, AFaultWhileTheBackendIsBuiltEndsTheStartThroughTheFaultHook) {
  EXPECT_DEATH(start(true),
               "ERROR VakroLauncher::logging\\] internal error: std::runtime_error: the install state is "
               "unreadable");
}

}  // namespace
}  // namespace vakro::shell
