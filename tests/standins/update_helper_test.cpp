// The update helper as the powershell.exe stand-in reads and runs it: the
// launcher's composed script read back value for value, its steps with
// scripted seams, and whole runs of powershell.exe and msiexec.exe against
// packages of a launcher stub with a file version note.
#include "update_helper.h"
#include "support/child_process.h"
#include "support/read_file.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "install/child_process.h"
#include "install/rollback_history.h"
#include "install/self_update_staging.h"
#include "instance/install_state.h"
#include "instance/update_script.h"
#include "platform/descriptor_digest.h"
#include "platform/file_lock.h"
#include "platform/file_version.h"
#include "platform/process.h"
#include "platform/process_wait.h"
#include "platform/system_fakes.h"
#include "platform/windows_environment.h"
#include "store/installed_manifest.h"
#include "support/named_rows.h"
#include "support/scoped_environment.h"
#include "support/temporary_folder.h"

namespace vakro::standins {
namespace {
namespace fs = std::filesystem;
using test_support::read_file;
using namespace std::chrono_literals;
using rows::PrintTo;
using rows::row_name;

// One name leads both to the package, with .msi added, and, in stub(), to the folder of the same
// name that holds the program on its own. A test can so compare what an install placed with what
// went into the package.
fs::path package(std::string_view name) {
  return fs::path(VAKRO_LAUNCHER_PACKAGES) / (std::string(name) + ".msi");
}
// The stub a package holds.
fs::path stub(std::string_view package_name) {
  return fs::path(VAKRO_LAUNCHER_PACKAGES) / package_name / "VakroLauncher.exe";
}

// A data root, a kept installer and the paths the launcher composes.
class HelperTest : public ::testing::Test {
 protected:
  // The body runs after the members below are built, so the temporary folder is there to make
  // folders in. The variables are set here, before a test reads platform::process_environment(),
  // so that the child processes inherit them. XDG_DATA_HOME names the same "local" folder that
  // exe() lies under.
  HelperTest() {
    fs::create_directories(data() / "logs");
    fs::create_directories(path("local"));
    environment_.set("XDG_DATA_HOME", path("local").c_str());
    environment_.set("SystemRoot", nullptr);
    environment_.set("VAKRO_STANDIN_SCENARIO", path("scenario.txt").c_str());
    environment_.set("VAKRO_STUB_RECORD", path("started.txt").c_str());
    // An empty scenario scripts nothing. A test that needs another course writes the file again,
    // which replaces this content.
    std::ofstream(path("scenario.txt")) << "";
  }
  fs::path path(std::string_view name) const { return folder_.path() / name; }
  fs::path data() const { return path("data"); }
  // The folder names contain spaces, so a run succeeds only when the path is passed on whole.
  fs::path exe() const { return path("local") / "Programs" / "Vakro Launcher" / "VakroLauncher.exe"; }

  // Keeps `source` as the installer and composes the helper for it.
  std::string compose(const fs::path& source, std::uint32_t pid, std::string_view target = "0.5.0.0") {
    // The apostrophe in the file name would end a single-quoted PowerShell string if the composed
    // script did not quote it properly. Every test that composes a script runs through that case.
    const fs::path kept = data() / "rollback" / "vezuzorari" / "k'ept.msi";
    fs::create_directories(kept.parent_path());
    fs::copy_file(source, kept, fs::copy_options::overwrite_existing);
    // Kept for the tests that compare the path or change the file afterwards. It is empty until
    // compose() has run.
    kept_ = kept;
    const instance::SelfUpdatePaths paths{.marker = data() / "self-update.txt",
                                          .lock = data() / "self-update.lock",
                                          .failure = data() / "self-update-failed.txt",
                                          .log = data() / "logs" / "self-update.log",
                                          .msi_log = data() / "logs" / "self-update-msi.log",
                                          .downloaded = data() / "downloads" / "VakroLauncher.msi"};
    // The digest and size are taken from the copy at this moment, so a byte added to it later
    // makes it differ from what the script was told. The tag holds a space and a slash on purpose:
    // "0.5.0 beta/rc" comes back as "0.5.0betarc" in the script, the marker, the log and the
    // failure file.
    const auto script = instance::compose_update_script(
        pid, kept, exe(), {.sha256 = platform::file_sha256(kept).value(), .size = fs::file_size(kept)},
        "0.5.0 beta/rc", target, paths, clock_);
    // An ASSERT cannot stand in a function that returns a value. A failed composition is therefore
    // recorded here, and the caller goes on with an empty script.
    EXPECT_TRUE(script) << script.error();
    return script.value_or("");
  }

  // Runs powershell.exe with the script as the launcher starts it; its exit code.
  std::uint32_t run_powershell(const std::string& script) {
    // The command comes from the launcher's own helper_command, so these runs also cover how the
    // script is handed to powershell.exe.
    const platform::Command command = instance::helper_command(script);
    auto child =
        platform::start_process(command, platform::windows_environment(platform::process_environment()));
    EXPECT_TRUE(child.has_value());
    // 999 stands for a child that did not start or could not be waited for. The tests expect 0 or
    // 1, so it cannot pass for a result.
    return child ? child->wait().value_or(999) : 999;
  }

  // Declared first and so destroyed last: the members below go before the folder does.
  test_support::TemporaryFolder folder_;
  test_support::Environment environment_;
  // A fixed time makes the marker predictable: its second line is 1700000000 whenever the test
  // runs.
  platform::testing::ManualClock clock_ = [] {
    platform::testing::ManualClock clock;
    clock.set_unix_seconds(1'700'000'000);
    return clock;
  }();
  fs::path kept_;
};

// Each value is compared with what compose() was given, so a value that is lost, swapped or
// wrongly quoted in the script shows up here.
TEST_F(HelperTest, ReadsBackEveryValueOfTheComposedScript) {
  const std::string script = compose(package("launcher-0.5.0"), 4242);
  const auto values = read_update_helper(script);
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(values->log, (data() / "logs" / "self-update.log").string());
  EXPECT_EQ(values->file, kept_.string());
  EXPECT_EQ(values->exe, exe().string());
  EXPECT_EQ(values->tag, "0.5.0betarc");
  EXPECT_EQ(values->target, "0.5.0.0");
  EXPECT_EQ(values->pid, 4242u);
  EXPECT_EQ(values->size, fs::file_size(kept_));
  // The arguments come back as one string. ALLUSERS=2 with MSIINSTALLPERUSER=1 marks the first,
  // per-user run; ALLUSERS=1 with MSIINSTALLPERUSER=0 marks the run for the whole machine, which
  // is made elevated.
  EXPECT_EQ(values->user, "/i " + kept_.string() +
                              " /passive /norestart REINSTALLMODE=amus ALLUSERS=2 MSIINSTALLPERUSER=1 /l*v " +
                              (data() / "logs" / "self-update-msi.log").string());
  EXPECT_NE(values->system.find("ALLUSERS=1 MSIINSTALLPERUSER=0"), std::string::npos);

  // A script changed anywhere is not the helper.
  std::string changed = script;
  // Both texts are 12 characters long, so nothing but the digits changes. If the script no longer
  // held the text, find would give npos and replace would throw, so the check cannot pass by
  // changing nothing.
  changed.replace(changed.find("-Timeout 120"), 12, "-Timeout 999");
  EXPECT_EQ(read_update_helper(changed), std::nullopt);
  EXPECT_EQ(read_update_helper(script + ";"), std::nullopt);
}

TEST(RestartScript, TheStandInReadsTheWindowsInstallerRestart) {
  // The path holds a straight and a curly apostrophe. PowerShell takes both as single quotes, so
  // both have to survive the quoting and the reading back.
  const fs::path msi = "/c/O'Brien \u2019s/x.msi";
  const auto values = read_restart_script(
      instance::restart_script(9, instance::msi_restart_command(msi), "/p/VakroLauncher.exe"));
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(values->pid, 9u);
  EXPECT_EQ(values->package, msi.string());
  EXPECT_EQ(values->exe, "/p/VakroLauncher.exe");
  const auto portable = read_restart_script(instance::restart_script(
      9, instance::portable_restart_command("/c/u.zip", "/c/launcher-update", "/p"), "/p/VakroLauncher.exe"));
  ASSERT_TRUE(portable.has_value());
  EXPECT_EQ(portable->package, std::nullopt);
}

// Scripted seams: a launcher that exits (or not), Windows Installer codes in
// turn, and what the helper starts and shows.
struct Script {
  // Feeds both wait_for_exit and running, so the two seams cannot contradict each other about the
  // launcher.
  bool launcher_exits = true;
  // Handed out in order, one for each installer run, with the last one repeated. The list must not
  // be empty, because the lookup in run() would throw.
  std::vector<std::uint32_t> codes{0};
  std::function<void()> between_runs{};  // after the first installer run
  std::string installed_version = "0.5.0.0";
};

// Filled by the seams while the helper runs and returned afterwards, so a test can check what was
// done as well as the exit code.
struct Outcome {
  std::uint32_t exit_code = 0;
  std::vector<std::pair<std::string, bool>> runs;  // arguments, elevated
  std::vector<std::string> started;
  std::vector<std::string> shown;
};

class HelperSteps : public HelperTest {
 protected:
  // Composes a real script, reads it back and runs the steps on the values read, with the seams in
  // place of processes and message boxes. The lock, log, marker and failure file are real files
  // under data(). Process 77 need not exist, because the seams answer for it.
  Outcome run(const Script& script) {
    const auto values = read_update_helper(compose(package("launcher-0.5.0"), 77));
    EXPECT_TRUE(values.has_value());
    Outcome outcome;
    std::size_t next = 0;
    // The lambdas hold references to script, outcome and next, so the seams must not be used after
    // this call returns.
    const HelperSeams seams{
        .own_pid = 555,
        .wait_for_exit =
            [&](std::uint32_t pid, std::chrono::milliseconds timeout) {
              // The values have to reach the seam as composed: process 77, and the script's
              // -Timeout 120 as 120 seconds, which equals 120000 of the seam's milliseconds.
              EXPECT_EQ(pid, 77u);
              EXPECT_EQ(timeout, 120s);
              return script.launcher_exits;
            },
        .running = [&](std::uint32_t) { return !script.launcher_exits; },
        .msiexec = [&](const std::string& arguments,
                       bool elevated) -> std::expected<std::uint32_t, std::string> {
          // Recorded before the code is chosen, so runs that fail are counted too.
          outcome.runs.emplace_back(arguments, elevated);
          // Called inside the first run, before its code is returned. What it changes is therefore
          // in place when the helper decides on a second run.
          if (next == 0 && script.between_runs) script.between_runs();
          // The installer places the program with the version scripted.
          fs::create_directories(exe().parent_path());
          // The program is placed even when the scripted code is an error. A retry then finds the
          // copy from the first run, which is why overwriting is allowed.
          fs::copy_file(
              stub(script.installed_version == "0.5.0.0" ? "launcher-0.5.0" : "launcher-0.5.0-wrong"), exe(),
              fs::copy_options::overwrite_existing);
          // With codes {1925, 3010} the first call takes index 0 and gives 1925, the second takes
          // index 1 and gives 3010, and a third would stay at index 1 and give 3010 again.
          return script.codes.at(std::min(next++, script.codes.size() - 1));
        },
        .start = [&](const std::string& program) { outcome.started.push_back(program); },
        .message_box = [&](std::string_view text) { outcome.shown.emplace_back(text); },
        .local_time = [] { return std::string("2026-12-17T12:00:00"); },
    };
    outcome.exit_code = run_update_helper(*values, seams);
    return outcome;
  }
  std::string failure_file() const { return read_file(data() / "self-update-failed.txt"); }
  std::string log() const { return read_file(data() / "logs" / "self-update.log"); }
  // Builds the whole file of five lines, each ended by CR LF: the reason, the installer log, the
  // code, the tag and the installer. The last line names the downloaded file, not the kept copy
  // that was run.
  std::string failure_with(std::string_view reason, std::uint32_t code) const {
    return std::string(reason) + "\r\n" + (data() / "logs" / "self-update-msi.log").string() +
           "\r\ncode=" + std::to_string(code) +
           "\r\ntag=0.5.0betarc\r\ninstaller=" + (data() / "downloads" / "VakroLauncher.msi").string() +
           "\r\n";
  }
};

TEST_F(HelperSteps, AVerifiedInstallMarksStartsAndLeavesNoLock) {
  // Left by an earlier attempt. A successful run has to remove it, or the old failure would still
  // be there to read.
  std::ofstream(data() / "self-update-failed.txt") << "old";
  const Outcome outcome = run({});
  EXPECT_EQ(outcome.exit_code, 0u);
  ASSERT_EQ(outcome.runs.size(), 1u);
  // The first attempt is made without elevation and with the per-user arguments.
  EXPECT_FALSE(outcome.runs[0].second);
  EXPECT_NE(outcome.runs[0].first.find("ALLUSERS=2 MSIINSTALLPERUSER=1"), std::string::npos);
  EXPECT_EQ(outcome.started, std::vector{exe().string()});
  EXPECT_TRUE(outcome.shown.empty());
  // The marker holds the cleaned tag and the time from the manual clock, each on a line of its
  // own.
  EXPECT_EQ(read_file(data() / "self-update.txt"), "0.5.0betarc\r\n1700000000\r\n");
  EXPECT_FALSE(fs::exists(data() / "self-update-failed.txt"));
  EXPECT_FALSE(fs::exists(data() / "self-update.lock"));
  // Comparing the whole log also fixes the order of the steps: wait for the launcher, verify the
  // installer, run it, check the version of the installed program, then start it.
  EXPECT_EQ(log(),
            "2026-12-17T12:00:00 helper 555: started for 0.5.0betarc; waiting for launcher 77 to exit\r\n"
            "2026-12-17T12:00:00 helper 555: installer verified; running Windows Installer\r\n"
            "2026-12-17T12:00:00 helper 555: Windows Installer exit code 0\r\n"
            "2026-12-17T12:00:00 helper 555: installed program file version 0.5.0.0\r\n"
            "2026-12-17T12:00:00 helper 555: starting the updated launcher\r\n");
}

// The defaults describe a failure before the installer was run: code 0 in the file, exit code 1
// and no runs. The code line and the exit code are separate because they differ when the installer
// succeeded but the update did not: the file then says 0 while the helper exits with 1.
struct FailureCase {
  const char* name;
  Script script;
  std::string reason;
  std::uint32_t code_line = 0;
  std::uint32_t exit_code = 1;
  std::size_t runs = 0;
};

class HelperFailure : public HelperSteps, public ::testing::WithParamInterface<FailureCase> {};

// Checks what the failures have in common: the reason appears in the failure file, in the one
// message shown and in the log, nothing is started, and neither the lock nor the marker stays
// behind.
TEST_P(HelperFailure, LeavesTheFailureFileAndShowsIt) {
  const FailureCase& row = GetParam();
  const Outcome outcome = run(row.script);
  EXPECT_EQ(outcome.exit_code, row.exit_code);
  EXPECT_EQ(outcome.runs.size(), row.runs);
  EXPECT_TRUE(outcome.started.empty());
  EXPECT_EQ(failure_file(), failure_with(row.reason, row.code_line));
  ASSERT_EQ(outcome.shown.size(), 1u);
  EXPECT_TRUE(outcome.shown[0].starts_with("The Vakro Launcher update did not finish: " + row.reason +
                                           "\r\n\r\nDetails: "));
  EXPECT_FALSE(fs::exists(data() / "self-update.lock"));
  EXPECT_FALSE(fs::exists(data() / "self-update.txt"));
  EXPECT_NE(log().find("FAILED: " + row.reason), std::string::npos);
}

// Appending makes the file longer and changes its digest, so it no longer matches what compose()
// recorded. Adding "x" makes it one byte longer.
void change_kept(const fs::path& kept, std::string_view bytes) {
  std::ofstream(kept, std::ios::binary | std::ios::app) << bytes;
}

// LauncherStillRunning keeps the default counts because it stops before the installer.
// WrongFileVersion has one run with code 0 and fails at the version check. Code 1618 is not
// retried, so there is one run. Code 1603 is retried elevated, and the 1602 of that second run is
// what gets reported and returned.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelperFailure,
    ::testing::Values(
        FailureCase{"LauncherStillRunning",
                    {.launcher_exits = false},
                    "the launcher did not exit within 120 seconds"},
        FailureCase{"WrongFileVersion",
                    {.installed_version = "0.5.0.1"},
                    "the installed program is version 0.5.0.1, not 0.5.0.0",
                    0,
                    1,
                    1},
        FailureCase{
            "InstallerBusy", {.codes = {1618}}, "Windows Installer stopped with error 1618", 1618, 1618, 1},
        FailureCase{"ElevatedRetryFails",
                    {.codes = {1603, 1602}},
                    "Windows Installer stopped with error 1602",
                    1602,
                    1602,
                    2}),
    row_name<FailureCase>);

// 1925 leads to a second, elevated run with the machine-wide arguments. That run ends with 3010,
// the Windows Installer code for success with a restart needed, and the helper counts it as
// success: it exits with 0, not 3010.
TEST_F(HelperSteps, AnErrorThatAsksForAdministratorsIsRetriedElevatedOnce) {
  const Outcome outcome = run({.codes = {1925, 3010}});
  EXPECT_EQ(outcome.exit_code, 0u);
  ASSERT_EQ(outcome.runs.size(), 2u);
  EXPECT_TRUE(outcome.runs[1].second);
  EXPECT_NE(outcome.runs[1].first.find("ALLUSERS=1 MSIINSTALLPERUSER=0"), std::string::npos);
  EXPECT_NE(log().find("retrying with administrator permission\r\n"), std::string::npos);
}

TEST_F(HelperSteps, TheInstallerIsCheckedAgainBeforeTheElevatedRun) {
  Script script{.codes = {1603, 0}};
  // The lambda holds this and reads kept_ when it is called. By then compose() has set the path,
  // which is still empty on this line.
  script.between_runs = [this] { change_kept(kept_, "x"); };
  const Outcome outcome = run(script);
  EXPECT_EQ(outcome.exit_code, 1u);
  // The first run ends with 1603, which would lead to a retry, but the file has grown by a byte.
  // The second code, 0, is never used, and the failure carries code 0 because the stop did not
  // come from Windows Installer.
  EXPECT_EQ(outcome.runs.size(), 1u);
  EXPECT_EQ(failure_file(), failure_with("the downloaded installer changed on disk", 0));
}

TEST_F(HelperSteps, AnotherHelperHoldingTheLockEndsThisOneAtOnce) {
  // Must stay alive until run() has returned, since it is what keeps the lock taken.
  auto held = platform::FileLock::try_acquire(data() / "self-update.lock");
  ASSERT_TRUE(held);
  const Outcome outcome = run({});
  EXPECT_EQ(outcome.exit_code, 1u);
  EXPECT_TRUE(outcome.runs.empty());
  EXPECT_TRUE(outcome.shown.empty());
  // The helper that holds the lock is still at work, so this one leaves no failure file and shows
  // no message. Its log line is the one trace of it.
  EXPECT_FALSE(fs::exists(data() / "self-update-failed.txt"));
  EXPECT_EQ(log(), "2026-12-17T12:00:00 helper 555: another update helper is running\r\n");
}

TEST(FileVersion, TheStubsNoteAndNoneElsewhere) {
  EXPECT_EQ(platform::read_file_version(stub("launcher-0.5.0")), "0.5.0.0");
  EXPECT_EQ(platform::read_file_version(stub("launcher-0.5.0-wrong")), "0.5.0.1");
  EXPECT_EQ(platform::read_file_version(package("launcher-0.5.0")), "0.0.0.0");  // an MSI
  EXPECT_EQ(platform::read_file_version("/nonexistent"), "0.0.0.0");
}

// Whole runs: powershell.exe runs the composed helper, which waits for a
// real process, runs msiexec.exe on the real package and starts the stub.
TEST_F(HelperTest, TheStandInsInstallTheUpdateAndStartTheLauncher) {
  auto launcher = platform::start_process({.program = "/bin/true"}, platform::process_environment());
  ASSERT_TRUE(launcher.has_value());
  const std::uint32_t pid = static_cast<std::uint32_t>(launcher->id());
  // The id is read before this wait. Waiting also reaps the child; without it the ended process
  // would keep its id, and the helper could take it for a launcher that is still there.
  ASSERT_TRUE(launcher->wait());
  EXPECT_EQ(run_powershell(compose(package("launcher-0.5.0"), pid)), 0u);
  EXPECT_EQ(platform::read_file_version(exe()), "0.5.0.0");
  EXPECT_EQ(read_file(data() / "self-update.txt"), "0.5.0betarc\r\n1700000000\r\n");
  EXPECT_FALSE(fs::exists(data() / "self-update-failed.txt"));
  EXPECT_FALSE(fs::exists(data() / "self-update.lock"));
  // The stub starts detached: its file may be there before its line.
  ASSERT_TRUE(test_support::wait_for_text(path("started.txt"), "started\n", 5s));
  // The stub appends a line at each start, so an exact match shows that it was started once.
  EXPECT_EQ(read_file(path("started.txt")), "started\n");
}

TEST_F(HelperTest, TheStandInsReportAWrongFileVersion) {
  // The process id is 2147483632, far above the largest one Linux gives out, so the helper finds
  // no launcher to wait for.
  EXPECT_EQ(run_powershell(compose(package("launcher-0.5.0-wrong"), 0x7ffffff0)), 1u);
  const std::string failure = read_file(data() / "self-update-failed.txt");
  EXPECT_TRUE(failure.starts_with("the installed program is version 0.5.0.1, not 0.5.0.0\r\n")) << failure;
  // The installer itself succeeded, so the code is 0 although the helper exits with 1.
  EXPECT_NE(failure.find("\r\ncode=0\r\n"), std::string::npos);
  EXPECT_NE(
      read_file(path("scenario.txt.out")).find("The Vakro Launcher update did not finish: the installed"),
      std::string::npos);
  EXPECT_FALSE(fs::exists(path("started.txt")));
}

TEST_F(HelperTest, TheStandInsWaitForALauncherThatDoesNotExit) {
  // This line cuts the wait short. The process below sleeps for 30 seconds, so a full wait of 120
  // would see it exit and the update would go on. The reported reason still speaks of 120 seconds.
  std::ofstream(path("scenario.txt")) << "helper: wait 50\n";
  auto launcher = platform::start_process({.program = "/bin/sleep", .arguments = {"30"}},
                                          platform::process_environment());
  ASSERT_TRUE(launcher.has_value());
  EXPECT_EQ(run_powershell(compose(package("launcher-0.5.0"), static_cast<std::uint32_t>(launcher->id()))),
            1u);
  (void)launcher->terminate();
  (void)launcher->wait();
  EXPECT_TRUE(read_file(data() / "self-update-failed.txt")
                  .starts_with("the launcher did not exit within 120 seconds"));
  // The helper gave up before the installer, so no program was placed.
  EXPECT_FALSE(fs::exists(exe()));
}

// The whole road after the job: the staged update installed by the helper
// through the stand-ins, then the next start, run as the new copy, settles
// it into the installed-apps store and the rollback history.
TEST_F(HelperTest, TheNextStartAcknowledgesTheInstalledUpdate) {
  // Data and cache share one folder below "local", the folder given further down as the local app
  // data. This test keeps its files there and not under data(), so that the next start finds them.
  const store::UserDirs dirs{.data = path("local") / "VeZuzorari", .cache = path("local") / "VeZuzorari"};
  const fs::path download = path("VakroLauncher-0.5.0.msi");
  fs::copy_file(package("launcher-0.5.0"), download);
  catalog::Release release;
  // The tag keeps its "v" while the version has none. The history is checked for "v0.5.0" and the
  // manifest for "0.5.0".
  release.tag = "v0.5.0";
  release.version = catalog::parse_version_tag("0.5.0");
  catalog::Asset asset;
  asset.name = "VakroLauncher-0.5.0.msi";
  asset.size = fs::file_size(download);
  asset.sha256 = platform::file_sha256(download).value();
  release.assets = {asset};
  // Staging has to come first: it returns the path of the kept installer, which the helper is then
  // given to run.
  const auto kept = install::stage_pending_self_update("vezuzorari", release, asset, download, exe(), dirs);
  ASSERT_TRUE(kept) << kept.error();
  const instance::SelfUpdatePaths paths{.marker = dirs.data / "self-update.txt",
                                        .lock = dirs.data / "self-update.lock",
                                        .failure = dirs.data / "self-update-failed.txt",
                                        .log = instance::self_update_log_path(dirs.data),
                                        .msi_log = instance::self_update_msi_log_path(dirs.data),
                                        .downloaded = download};
  fs::create_directories(dirs.data / "logs");
  // The digest and size are those of the download, so the kept copy passes the helper's check only
  // if staging left its bytes unchanged.
  const auto script = instance::compose_update_script(
      0x7ffffff0, *kept, exe(), {.sha256 = asset.sha256, .size = asset.size}, release.tag, "0.5.0.0", paths);
  ASSERT_TRUE(script) << script.error();
  ASSERT_EQ(run_powershell(*script), 0u);

  instance::InstallStateSources sources;
  // The test program is not an installed launcher. Giving the installed stub as the running
  // program makes the calls below behave as that copy would.
  sources.folders.executable_path = [this]() -> std::optional<fs::path> { return exe(); };
  sources.discovery.local_app_data = path("local");
  // Loading the state is what settles the update, so it has to come before the manifest and the
  // history are read.
  const auto state = instance::load_launcher_install_state(sources);
  ASSERT_TRUE(state.has_value());
  EXPECT_TRUE(std::holds_alternative<backend::install_kind::Msi>(state->kind));
  // The record of the pending update is gone once it has been settled.
  EXPECT_FALSE(fs::exists(dirs.data / "rollback" / "vezuzorari" / "pending-self.json"));
  const store::Manifest manifest = store::load_installed_manifest(store::installed_manifest_path(dirs));
  ASSERT_TRUE(manifest.contains("vezuzorari"));
  EXPECT_EQ(manifest.at("vezuzorari").version, "0.5.0");
  const auto history = install::read_rollback_history(dirs, "vezuzorari");
  ASSERT_TRUE(history && history->current);
  EXPECT_EQ(history->current->release.tag, "v0.5.0");
  // The version comes through the same sources, so it is that of the installed stub and not of the
  // test program.
  EXPECT_EQ(instance::current_launcher_version(sources).to_string(), "0.5.0");
}

}  // namespace
}  // namespace vakro::standins
