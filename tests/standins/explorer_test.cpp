// explorer.exe as the launcher starts it, with an xdg-open of the test's
// own: a failure of the opener within the stand-in's wait is told, and an
// opener that stays is left running past it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "backend/worker_registry.h"
#include "install/child_process.h"
#include "platform/windows_environment.h"
#include "support/child_process.h"
#include "support/read_file.h"
#include "support/scoped_environment.h"
#include "support/staying_child.h"
#include "support/temporary_folder.h"

namespace vakro::standins {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ExplorerTest : public ::testing::Test {
 protected:
  ExplorerTest() {
    fs::create_directories(path("bin"));
    fs::create_directories(path("downloads"));
    environment_.set("PATH", path("bin").c_str());
    environment_.set("SystemRoot", nullptr);
    environment_.set("VAKRO_STANDIN_SCENARIO", path("scenario.txt").c_str());
  }
  ~ExplorerTest() override { workers_.drain(); }

  fs::path path(std::string_view name) const { return folder_.path() / name; }

  // The desktop's opener notes the folder it was given, then runs `body`.
  void opener(const std::string& body) const {
    std::ofstream(path("bin/xdg-open"))
        << "#!/bin/sh\nprintf '%s' \"$1\" > '" << path("opened").string() << "'\n"
        << body << "\n";
    fs::permissions(path("bin/xdg-open"), fs::perms::owner_all);
  }

  // Explorer opening the downloads folder: "" once it ended well, else what
  // it said on standard error.
  std::expected<std::string, std::string> explorer(std::string_view scenario) {
    std::ofstream(path("scenario.txt")) << scenario;
    const install::ChildContext context{
        .environment = platform::windows_environment(platform::process_environment()), .workers = &workers_};
    return install::run_captured("explorer", std::vector<std::string>{path("downloads").string()}, 10min,
                                 context);
  }

  test_support::TemporaryFolder folder_;
  test_support::Environment environment_;
  backend::WorkerRegistry workers_;
};

TEST_F(ExplorerTest, AnOpenerThatFailsWithinTheWaitIsTold) {
  opener("/bin/sleep 0.2\nexit 4");
  EXPECT_EQ(explorer("explorer: wait 600000\n"), std::unexpected("explorer: xdg-open ended with code 4"));
  EXPECT_EQ(test_support::read_file(path("opened")), path("downloads").string());
}

// As a foreground file manager keeps xdg-open: explorer ends well past its
// wait, and the opener runs on, no longer its child.
TEST_F(ExplorerTest, AnOpenerThatStaysIsLeftRunning) {
  test_support::StayingChild staying(path("staying"));
  opener(staying.lines());
  EXPECT_EQ(explorer("explorer: wait 50\n"), "");
  EXPECT_FALSE(staying.has_ended()) << "explorer waited for the opener's end";
  const std::string pid = test_support::wait_for_file(staying.pid(), 1min);
  ASSERT_FALSE(pid.empty());
  EXPECT_FALSE(test_support::process_gone(std::stoi(pid)));
  EXPECT_EQ(test_support::read_file(path("opened")), path("downloads").string());

  staying.release();
  EXPECT_TRUE(test_support::wait_until_gone(std::stoi(pid), 1min));
}

}  // namespace
}  // namespace vakro::standins
