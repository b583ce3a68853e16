// Captured runs, detached children, the running-app test, Explorer and the
// opening of installed apps, against the test child and the stand-ins.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "install/child_process.h"
#include "platform/file_lock.h"
#include "platform/process.h"
#include "platform/windows_environment.h"
#include "store/installed_manifest.h"
#include "support/child_process.h"
#include "support/read_file.h"
#include "support/scoped_environment.h"
#include "support/staying_child.h"
#include "support/temporary_folder.h"

namespace vakro::install {
namespace {
namespace fs = std::filesystem;
using test_support::process_gone;
using test_support::read_file;
using test_support::wait_for_file;
using namespace std::chrono_literals;

// A catalog row with just the identifier and the name shown in messages; its other fields keep
// their defaults.
catalog::KnownProduct product(std::string id, std::string name) {
  catalog::KnownProduct row;
  row.id = std::move(id);
  row.display_name = std::move(name);
  return row;
}

// Fixture that gives each test a folder, environment changes and a worker registry of its own.
// context() joins the last two for the functions under test, and path() names files in the folder.
class ChildProcessTest : public ::testing::Test {
 protected:
  ChildProcessTest() {
    fs::create_directory(path("tmp"));
    // The temporary folder lies inside the test's own, and has to exist before anything uses it.
    environment_.set("TMPDIR", path("tmp").c_str());
    // Unset, so that a run inside a Flatpak sandbox doesn't reach the tests through this variable.
    environment_.set("FLATPAK_ID", nullptr);
  }
  // Waits for the threads that look after children left running, while the folder and the
  // environment they may use still exist.
  ~ChildProcessTest() override { workers_.drain(); }

  fs::path path(std::string_view name) const { return folder_.path() / name; }
  // Built anew at each call, so a variable set in the middle of a test counts from the next call
  // on. It points to workers_ and mustn't outlive the fixture.
  ChildContext context() {
    return {.environment = platform::windows_environment(platform::process_environment()),
            .workers = &workers_};
  }
  std::expected<std::string, std::string> captured(std::vector<std::string> arguments,
                                                   std::chrono::nanoseconds timeout = 10s) {
    return run_captured(VAKRO_TEST_CHILD, arguments, timeout, context());
  }

  // Members are destroyed in reverse order: the registry goes first and the folder last.
  test_support::TemporaryFolder folder_;
  test_support::Environment environment_;
  backend::WorkerRegistry workers_;
};

TEST_F(ChildProcessTest, RunCapturedJudgesTheExit) {
  EXPECT_EQ(captured({"err", "warning text", "0"}), "out") << "standard error is dropped on success";
  // Blanks alone count as nothing said, so the message falls back to the program and its exit
  // code.
  EXPECT_EQ(captured({"err", " \n\t ", "2"}),
            std::unexpected(std::string(VAKRO_TEST_CHILD) + " failed (exit code: 2)"));
  // Text on standard error, trimmed at both ends, takes the place of the exit code in the message.
  EXPECT_EQ(captured({"err", "\n  broken pipe dream \n", "3"}), std::unexpected("broken pipe dream"));
  EXPECT_EQ(run_captured("no-such-tool", std::vector<std::string>{}, 1s, context()),
            std::unexpected("couldn't start no-such-tool (No such file or directory)"));
}

TEST_F(ChildProcessTest, ExitCodeWithBitThirtyOneReadsInHexadecimal) {
  // As a stand-in, the test child reports the whole 32-bit code.
  fs::create_directories(path("c/Windows/System32"));
  // Put in the System32 folder of the test's own Windows, where the bare name "crash" is found.
  fs::copy_file(VAKRO_TEST_CHILD, path("c/Windows/System32/crash.exe"));
  environment_.set("SystemRoot", path("c/Windows").c_str());
  // 3221225477 is 0xc0000005. Its top bit is set, so it reads in hexadecimal, while the small
  // codes above stay decimal.
  EXPECT_EQ(run_captured("crash", std::vector<std::string>{"exit", "3221225477"}, 10s, context()),
            std::unexpected("crash failed (exit code: 0xc0000005)"));
}

TEST_F(ChildProcessTest, TimeOutKillsTheChild) {
  const auto started = std::chrono::steady_clock::now();
  // The child writes its process id and then sleeps far longer than the limit of one second.
  EXPECT_EQ(captured({"pid-sleep", path("pid").string(), "120000"}, 1s),
            std::unexpected(std::string(VAKRO_TEST_CHILD) + " didn't finish within 1 seconds"));
  // A bound between the one-second limit and the child's two-minute sleep leaves room for a slow
  // machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s) << "it waited for the child's own end";
  // The child must be gone, not merely no longer waited for.
  EXPECT_TRUE(process_gone(std::stoi(read_file(path("pid")))));
}

TEST_F(ChildProcessTest, OutputBeyondTheCapIsDrainedAndDropped) {
  // 9 MiB is more than the cap. If reading stopped there, the child would block on a full pipe and
  // run into the time-out instead of exiting with 0.
  const auto output = captured({"out", std::to_string(9 * 1024 * 1024), "0"});
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->size(), kMaxCapturedBytes);
  EXPECT_EQ(output->find_first_not_of('x'), std::string::npos);
}

TEST_F(ChildProcessTest, DetachedChildHoldsNoLockAndNoLog) {
  auto lock = platform::FileLock::acquire(path("lifecycle.lock"));
  ASSERT_TRUE(lock);
  ASSERT_TRUE(spawn_detached(
      {.program = VAKRO_TEST_CHILD, .arguments = {"fds", path("fds").string(), "2000"}}, context()));
  // Just the three standard descriptors are open in the child; the lock's and the log's weren't
  // passed on.
  EXPECT_EQ(wait_for_file(path("fds")), "0\n1\n2\n");
  // Assigning the error destroys the held lock, and that releases it.
  lock = std::unexpected(std::error_code());  // released while the child still runs
  // A second process must get the lock now. Had the detached child inherited the descriptor, it
  // could still be holding it.
  EXPECT_EQ(captured({"lock", path("lifecycle.lock").string()}), "");
}

TEST_F(ChildProcessTest, SpawnFailureIsTold) {
  // The message says "it", not the program's name as run_captured() does.
  EXPECT_EQ(spawn_detached({.program = path("missing").string()}, context()),
            std::unexpected("couldn't start it (No such file or directory)"));
}

// A child waited for a while: its end within the limit is its verdict.
TEST_F(ChildProcessTest, AChildThatEndsWithinTheLimitGivesItsVerdict) {
  struct Row {
    std::string_view name;
    platform::Command command;
    // A default Outcome means success; the rows that fail carry the message.
    Outcome outcome;
  };
  const std::string child = VAKRO_TEST_CHILD;
  const std::vector<Row> rows{
      {"opened", {.program = child, .arguments = {"exit", "0"}}, {}},
      {"said why",
       {.program = child, .arguments = {"err", "\n  no program for folders \n", "4"}},
       std::unexpected("no program for folders")},
      {"said nothing",
       {.program = child, .arguments = {"err", " ", "2"}},
       std::unexpected(child + " failed (exit code: 2)")},
      {"not started",
       {.program = path("missing").string()},
       std::unexpected("couldn't start it (No such file or directory)")},
  };
  for (const Row& row : rows) {
    // The limit of ten minutes is far beyond what these children need, so each answer comes from
    // the child's end and not from the limit.
    EXPECT_EQ(run_or_leave_running(row.command, 10min, context()), row.outcome) << row.name;
  }
}

// One still running at the limit counts as started and runs on; the
// registry's thread reaps it once it ends, so it is no zombie.
TEST_F(ChildProcessTest, AChildStillRunningAtTheLimitIsLeftRunningAndReaped) {
  // Gives shell lines that keep a script alive until release(), and files that show its process id
  // and its end.
  test_support::StayingChild staying(path("staying"));
  std::ofstream(path("stays")) << "#!/bin/sh\n" << staying.lines();
  // The script is started directly, so it needs the execute permission.
  fs::permissions(path("stays"), fs::perms::owner_all);

  // Success here says only that the child was started: 20 ms pass without an end to judge.
  EXPECT_EQ(run_or_leave_running({.program = path("stays").string()}, 20ms, context()), Outcome());
  EXPECT_FALSE(staying.has_ended()) << "the answer came only with the child's end";
  // The limit may pass before the shell has written its process id, so the file is waited for.
  const std::string pid = wait_for_file(staying.pid(), 1min);
  ASSERT_FALSE(pid.empty());
  EXPECT_FALSE(process_gone(std::stoi(pid)));

  // The release has to come first: drain() waits for the thread that waits for this child.
  staying.release();
  workers_.drain();
  EXPECT_TRUE(staying.has_ended());
  // A child that has ended but isn't reaped keeps its /proc entry, so a missing entry proves the
  // reaping.
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(std::stoi(pid)))) << "left a zombie";
}

// A name no test package installs: the end-to-end tests run those apps.
TEST_F(ChildProcessTest, RunningAppIsFoundWhateverTheLetterCase) {
  fs::create_directories(path("app"));
  // The copy gives the process the file name that the search goes by.
  fs::copy_file(VAKRO_TEST_CHILD, path("app/VakroProbe.exe"));
  auto app = platform::start_process(
      {.program = path("app/VakroProbe.exe").string(), .arguments = {"sleep", "20000"}},
      context().environment);
  ASSERT_TRUE(app);
  // The folder differs and so does the case, yet it matches: only the file name is compared.
  EXPECT_TRUE(is_app_running("/elsewhere/vakroprobe.EXE", context()));
  // One more letter is another app; the beginning of a name isn't enough.
  EXPECT_FALSE(is_app_running("/elsewhere/VakroProbeX.exe", context()));
  // The child is ended and then reaped, so that nothing of it is left for the next question to
  // find.
  app->terminate();
  (void)app->wait();
  EXPECT_FALSE(is_app_running(path("app/VakroProbe.exe"), context()));
}

// Each per-user data folder is a Windows machine of its own: an app of the
// same name running from another home (another test's, a second demo) does
// not run on this one.
TEST_F(ChildProcessTest, OnlyAnAppOfThisDataFolderCountsAsRunning) {
  // This is also the default data folder when HOME is path("home") and XDG_DATA_HOME is unset,
  // which the third row relies on.
  environment_.set("XDG_DATA_HOME", path("home/.local/share").c_str());
  struct Row {
    std::string_view name;
    std::vector<platform::EnvironmentChange> environment;
    bool running;
  };
  // The changes apply to the started app only. No value removes the variable, so in the last two
  // rows the folder follows from HOME: home/.local/share is this machine, other/.local/share is
  // not.
  const std::vector<Row> rows = {
      {"another data folder", {{"XDG_DATA_HOME", path("other/data").string()}}, false},
      {"this data folder", {}, true},
      {"this data folder through HOME",
       {{"XDG_DATA_HOME", std::nullopt}, {"HOME", path("home").string()}},
       true},
      {"another HOME", {{"XDG_DATA_HOME", std::nullopt}, {"HOME", path("other").string()}}, false},
  };
  fs::create_directories(path("app"));
  fs::copy_file(VAKRO_TEST_CHILD, path("app/VakroProbe.exe"));
  for (const Row& row : rows) {
    auto app = platform::start_process({.program = path("app/VakroProbe.exe").string(),
                                        .arguments = {"sleep", "20000"},
                                        .environment = row.environment},
                                       context().environment);
    ASSERT_TRUE(app) << row.name;
    // The executable is the same in each row, so only the app's environment can change the answer.
    EXPECT_EQ(is_app_running(path("app/VakroProbe.exe"), context()), row.running) << row.name;
    app->terminate();
    (void)app->wait();
  }
}

TEST_F(ChildProcessTest, PathWithoutFileNameStartsNoTasklist) {
  // A tasklist of the test's own that would leave a mark.
  fs::create_directories(path("c/Windows/System32"));
  // It prints nothing, so even when it runs no app is reported.
  std::ofstream(path("c/Windows/System32/tasklist.exe"))
      << "#!/bin/sh\ntouch '" << path("started").string() << "'\n";
  fs::permissions(path("c/Windows/System32/tasklist.exe"), fs::perms::owner_all);
  environment_.set("SystemRoot", path("c/Windows").c_str());
  // A path ending in a slash has no file name to look for.
  EXPECT_FALSE(is_app_running("/opt/apps/", context()));
  // The byte 0xff isn't valid UTF-8, so the name can't be handed to tasklist.
  EXPECT_FALSE(is_app_running(fs::path("/opt/apps/bad\xff.exe"), context()));
  EXPECT_FALSE(fs::exists(path("started")));
  EXPECT_FALSE(is_app_running("/opt/apps/x.exe", context()));  // the mark shows the test can see a start
  EXPECT_TRUE(fs::exists(path("started")));
}

TEST_F(ChildProcessTest, RevealHandsTheFolderToTheDesktop) {
  // Slashes turn into backslashes, the doubled one is kept, and the path is quoted because it may
  // hold spaces.
  EXPECT_EQ(explorer_select_argument("/home/u//a b/x.exe"), R"(/select,"\home\u\\a b\x.exe")");
  fs::create_directories(path("bin"));
  // Writes its first argument to a file without a line feed, so the comparison below is exact.
  std::ofstream(path("bin/xdg-open"))
      << "#!/bin/sh\nprintf '%s' \"$1\" > '" << path("opened").string() << "'\n";
  fs::permissions(path("bin/xdg-open"), fs::perms::owner_all);
  // The test's folder comes first, so its xdg-open is found before one of the system's.
  environment_.set("PATH", (path("bin").string() + ":/usr/bin:/bin").c_str());

  ASSERT_TRUE(reveal_in_explorer("/home/u//a b/x.exe", context()));
  // The desktop gets the folder, not the file. The script runs on its own, so its output is waited
  // for.
  EXPECT_EQ(wait_for_file(path("opened")), "/home/u//a b");
  // A quote inside the path would end the quoted Explorer argument early, so the path is refused.
  EXPECT_EQ(reveal_in_explorer("/home/u/a\"b/x.exe", context()),
            std::unexpected("/home/u/a\"b/x.exe isn't a usable path"));
  // The unusable byte shows in the message as U+FFFD, whose UTF-8 bytes are EF BF BD.
  EXPECT_EQ(reveal_in_explorer(fs::path("/home/u/\xff.exe"), context()),
            std::unexpected("/home/u/\xEF\xBF\xBD.exe isn't a usable path"));
}

TEST_F(ChildProcessTest, FlatpakSandboxIsTheVariableEvenEmpty) {
  // The constructor has unset the variable, so only the sandbox's marker file can decide here.
  EXPECT_EQ(in_flatpak_sandbox(context()), fs::exists("/.flatpak-info"));
  // Set but empty still counts: presence matters, not the value.
  environment_.set("FLATPAK_ID", "");
  EXPECT_TRUE(in_flatpak_sandbox(context()));
}

TEST_F(ChildProcessTest, RecordedAppMustStillBeThere) {
  const catalog::KnownProduct photo = product("daduded", "Vakro Photo");
  store::Record gone;
  gone.path = path("removed/VakroPhoto.exe");
  EXPECT_EQ(launch_recorded_app(photo, gone, {}, context()),
            std::unexpected("Vakro Photo is no longer installed"));
  const catalog::KnownProduct unsafe = product("../x", "X");
  // The record is the same as above but the message differs, so the identifier is judged before
  // the file is looked for.
  EXPECT_EQ(launch_recorded_app(unsafe, gone, {}, context()), std::unexpected("Unsafe product identifier"));

  const store::UserDirs dirs{.data = path("data"), .cache = path("cache")};
  // The record is saved under the product's identifier, which is how open_installed_app() finds
  // it.
  ASSERT_TRUE(store::save_installed_manifest({{"daduded", gone}}, store::installed_manifest_path(dirs)));
  const backend::DetectedInstall detected{.location = path("elsewhere.exe").string()};
  // Both the recorded and the detected file are missing. The message is the one for a recorded
  // app, so the record goes before the detected copy.
  EXPECT_EQ(open_installed_app(photo, detected, dirs, context()),
            std::unexpected("Vakro Photo is no longer installed"));
}

TEST_F(ChildProcessTest, DetectedCopyOpensWhereItIs) {
  const catalog::KnownProduct photo = product("daduded", "Vakro Photo");
  const store::UserDirs dirs{.data = path("data"), .cache = path("cache")};
  // No manifest is saved in this test, so the detected location is what gets opened.
  const backend::DetectedInstall missing{.location = path("gone.exe").string(),
                                         .source = backend::InstallOrigin::WindowsInstaller};
  // Unlike the message for a recorded app, this one names the path where the copy should have
  // been.
  EXPECT_EQ(open_installed_app(photo, missing, dirs, context()),
            std::unexpected("Vakro Photo isn't where it was installed (" + path("gone.exe").string() + ")"));

  fs::copy_file(VAKRO_TEST_CHILD, path("VakroPhoto.exe"));
  const backend::DetectedInstall present{.location = path("VakroPhoto.exe").string(),
                                         .source = backend::InstallOrigin::WindowsInstaller};
  EXPECT_TRUE(open_installed_app(photo, present, dirs, context()));
}

}  // namespace
}  // namespace vakro::install
