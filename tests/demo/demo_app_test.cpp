// The program the demo packages install, run on a virtual display: its
// window carries the app's name and version, and it ends cleanly when the
// window is closed from outside or on SIGTERM; without a display it says why.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/read_file.h"
#include "support/temporary_folder.h"
#include "support/xvfb_display.h"

// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

extern char** environ;

namespace vakro {
namespace {

constexpr auto kPatience = std::chrono::seconds(60);

// One program run with its standard error kept in a file.
class AppProcess {
 public:
  AppProcess(const std::string& program, const std::filesystem::path& errors) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
  }
  ~AppProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  void signal(int number) const { ::kill(pid_, number); }

  // The exit status, or 128 + the signal, once it ended within the patience.
  std::optional<int> wait_for_exit() { return test_support::reap_within(pid_, kPatience); }

 private:
  pid_t pid_ = -1;
};

class DemoAppTest : public testing::Test {
 protected:
  // One display for the whole program.
  static void SetUpTestSuite() { display_ = new test_support::XvfbDisplay(); }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(display_->running()) << display_->reason();
    connection_ = XOpenDisplay(display_->display().c_str());
    ASSERT_NE(connection_, nullptr);
  }
  void TearDown() override {
    if (connection_ != nullptr) XCloseDisplay(connection_);
  }

  // The top-level window of that name, once one is there.
  std::optional<Window> wait_for_window(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      Window root = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      std::optional<Window> found;
      if (XQueryTree(connection_, DefaultRootWindow(connection_), &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && !found; ++i) {
          char* title = nullptr;
          XWindowAttributes attributes{};
          if (XFetchName(connection_, children[i], &title) != 0 && title != nullptr && title == name &&
              XGetWindowAttributes(connection_, children[i], &attributes) != 0 &&
              attributes.map_state == IsViewable)
            found = children[i];
          if (title != nullptr) XFree(title);
        }
        if (children != nullptr) XFree(children);
      }
      if (found) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  test_support::TemporaryFolder folder_;
  Display* connection_ = nullptr;
  static test_support::XvfbDisplay* display_;
};

test_support::XvfbDisplay* DemoAppTest::display_ = nullptr;

TEST_F(DemoAppTest, MapsItsTitledWindowAndEndsWhenTheWindowIsClosedFromOutside) {
  AppProcess app(VAKRO_DEMO_APP_PHOTO, folder_.path() / "errors.txt");
  const std::optional<Window> window = wait_for_window("Vakro Photo 1.0.0");
  ASSERT_TRUE(window.has_value());
  XDestroyWindow(connection_, *window);
  XFlush(connection_);
  EXPECT_EQ(app.wait_for_exit(), 0) << test_support::read_file(folder_.path() / "errors.txt");
}

TEST_F(DemoAppTest, EndsOnSigterm) {
  AppProcess app(VAKRO_DEMO_APP_PHOTO, folder_.path() / "errors.txt");
  ASSERT_TRUE(wait_for_window("Vakro Photo 1.0.0").has_value());
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait_for_exit(), 0);
}

TEST_F(DemoAppTest, WithoutADisplaySaysWhyAndExitsWithOne) {
  const std::string previous = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
  ::unsetenv("DISPLAY");
  AppProcess app(VAKRO_DEMO_APP_PHOTO, folder_.path() / "errors.txt");
  const std::optional<int> status = app.wait_for_exit();
  ::setenv("DISPLAY", previous.c_str(), 1);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(test_support::read_file(folder_.path() / "errors.txt"),
            "Vakro Photo 1.0.0: cannot open the display (DISPLAY is not set)\n");
}

}  // namespace
}  // namespace vakro
