// Whole-process runs of VakroLauncher under Xvfb, with a session bus and a
// desktop of the test's own.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/read_file.h"
#include "support/session_bus.h"
#include "support/temporary_folder.h"
#include "support/tray_watcher.h"
#include "support/xvfb_display.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace vakro::shell {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::read_file;
using test_support::TrayWatcher;
using test_support::wait_for_text;

// The launcher as a child process with a home of its own; killed if it outlives the test.
class LauncherProcess {
 public:
  // Starts the program with the test's environment, except for the home and XDG folders, which
  // point below `home`. Standard error goes to stderr.txt there, for the tests to read, and
  // standard output is discarded.
  LauncherProcess(const fs::path& home, std::vector<std::string> args,
                  std::vector<std::string> extra_env = {}) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text = *entry;
      // Dropped rather than overridden later, because a variable listed twice has no dependable
      // value. The prefix takes out every XDG_ variable, not just the three set again below.
      if (text.starts_with("HOME=") || text.starts_with("XDG_")) continue;
      env.emplace_back(text);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    // The tests look for the menu entry by its English label.
    env.push_back("BRUSVORN_LAUNCHER_LOCALE=en");
    // The start-up check finds no channel on this closed local port, and no
    // name is looked up outside the machine.
    env.push_back("VEZUZORARI_FEED=http://127.0.0.1:9/");
    for (auto& extra : extra_env) env.push_back(std::move(extra));
    std::vector<char*> envp;
    // The pointers lead into the strings of env, so env must not change from here until the spawn.
    // The same holds for args, which is why the program's path is inserted before argv is built.
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    args.insert(args.begin(), VAKRO_LAUNCHER_PATH);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = (home / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // On failure pid_ is reset to -1, which the destructor takes as nothing to clean up.
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~LauncherProcess() {
    // The check matters: kill with -1 would signal every process the user is allowed to signal,
    // and waitpid with -1 would wait for any child.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit code, or none when it still runs after `limit`.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    return test_support::reap_within(pid_, limit);
  }

 private:
  pid_t pid_ = -1;
};

TEST(WholeProcess, ExitCompletelyFromTheTrayEndsTheLauncherAfterItSaves) {
  const test_support::XvfbDisplay& display = test_support::program_display();
  if (!display.running()) GTEST_SKIP() << display.reason();
  test_support::SessionBus bus;
  if (!bus.running()) GTEST_SKIP() << "no dbus-daemon";
  TrayWatcher watcher;
  ASSERT_TRUE(watcher.running());
  test_support::TemporaryFolder home;
  // One folder deeper than in the tests of open_log_file: the program puts its own folder below
  // XDG_DATA_HOME.
  const fs::path log = home.path() / "data" / "VeZuzorari" / "logs" / "vezuzorari.log";

  LauncherProcess launcher(home.path(), {});
  ASSERT_TRUE(watcher.wait_for([&] { return watcher.item().has_value(); }, 20s))
      << read_file(home.path() / "stderr.txt");
  // The tray item can appear before its menu is filled, so the test waits for this record before
  // it reads the menu.
  ASSERT_TRUE(wait_for_text(log, "tray menu rebuilt: 0 installed apps, 0 updates")) << read_file(log);
  EXPECT_NE(read_file(log).find("Vakro Launcher 0.4.1 r10 · released 2026-10-17, log file " + log.string()),
            std::string::npos);

  // The ids are known only at run time, so the entry is found by its label; 0 stands for not
  // found.
  std::int32_t exit_id = 0;
  for (const auto& node : watcher.menu()) {
    if (node.label == "Exit completely") exit_id = node.id;
  }
  ASSERT_NE(exit_id, 0);
  EXPECT_EQ(watcher.click(exit_id), "");
  // The log is read only after the process has ended, so its last lines are complete.
  EXPECT_EQ(launcher.wait_exit(10s), 0);
  const std::string text = read_file(log);
  EXPECT_NE(text.find("INFO  VakroLauncher::tray] tray: Exit completely\n"), std::string::npos) << text;
  // The exit line has to be the very last record, with nothing logged after it.
  EXPECT_TRUE(text.ends_with("INFO  VakroLauncher] Vakro Launcher exits\n")) << text;
  EXPECT_EQ(text.find("did not"), std::string::npos) << text;  // no watchdog was needed
  EXPECT_TRUE(fs::exists(home.path() / "config" / "example.vakro.vezuzorari" / "window-state.txt"));
}

// A logs or window-state folder replaced by a link: a whole run, closed
// from the tray so that it saves, writes nothing through the link, and one
// line on standard error names the folder.
TEST(WholeProcess, AFolderThatIsALinkIsNotWrittenThrough) {
  const test_support::XvfbDisplay& display = test_support::program_display();
  if (!display.running()) GTEST_SKIP() << display.reason();
  test_support::SessionBus bus;
  if (!bus.running()) GTEST_SKIP() << "no dbus-daemon";
  TrayWatcher watcher;
  ASSERT_TRUE(watcher.running());
  struct Row {
    std::string_view name;
    fs::path link;  // below the home
    std::string_view line;
  };
  const Row rows[] = {
      {"logs", fs::path("data") / "VeZuzorari" / "logs", "WARN  VakroLauncher] no log file: The folder "},
      {"window state", fs::path("config") / "example.vakro.vezuzorari",
       "WARN  VakroLauncher] no window state: The folder "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new home for each row, so only one folder is a link at a time and the other is created
    // normally.
    test_support::TemporaryFolder home;
    fs::create_directories(home.path() / "elsewhere");
    // Creates just the parent; the last part of the path has to stay free for the link.
    fs::create_directories((home.path() / row.link).parent_path());
    fs::create_directory_symlink(home.path() / "elsewhere", home.path() / row.link);

    LauncherProcess launcher(home.path(), {});
    ASSERT_TRUE(watcher.wait_for([&] { return TrayWatcher::registered_item().has_value(); }, 20s))
        << read_file(home.path() / "stderr.txt");
    // One watcher serves both runs, so each pass asks for the registered item anew and points the
    // watcher at it before reading the menu.
    watcher.use_item(*TrayWatcher::registered_item());
    std::int32_t exit_id = 0;
    // Polls the menu itself instead of waiting for a log record, because in the first row there is
    // no log file to read.
    ASSERT_TRUE(watcher.wait_for(
        [&] {
          for (const auto& node : watcher.menu()) {
            if (node.label == "Exit completely") exit_id = node.id;
          }
          return exit_id != 0;
        },
        10s));
    EXPECT_EQ(watcher.click(exit_id), "");
    EXPECT_EQ(launcher.wait_exit(10s), 0);

    EXPECT_TRUE(fs::is_empty(home.path() / "elsewhere"));
    const std::string errors = read_file(home.path() / "stderr.txt");
    // The folder is named by the link's own path, not by its target, so the line leads the user to
    // what has to be replaced.
    const std::string line = std::string(row.line) + (home.path() / row.link).string() +
                             " must be a real directory, not a link.\n";
    const std::size_t at = errors.find(line);
    EXPECT_NE(at, std::string::npos) << errors;
    // Searching again from one character past the first match finds a second copy if there is one.
    EXPECT_EQ(errors.find(line, at + 1), std::string::npos) << errors;  // once
  }
}

TEST(WholeProcess, WithoutASessionBusTheLauncherRunsWithoutTray) {
  const test_support::XvfbDisplay& display = test_support::program_display();
  if (!display.running()) GTEST_SKIP() << display.reason();
  test_support::TemporaryFolder home;
  const fs::path log = home.path() / "data" / "VeZuzorari" / "logs" / "vezuzorari.log";
  // The address names a socket that doesn't exist, so connecting fails at once and doesn't depend
  // on a bus of the machine.
  LauncherProcess launcher(home.path(), {"--hidden"},
                           {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"});
  EXPECT_TRUE(wait_for_text(log, "WARN  VakroLauncher] no tray icon: no session bus: ")) << read_file(log);
  // A limit of zero only looks and doesn't wait. The warning above has been logged by then, so the
  // process got past the failed tray; the destructor ends it.
  EXPECT_EQ(launcher.wait_exit(0ms), std::nullopt);  // still running, its window shown
}

}  // namespace
}  // namespace vakro::shell
