// Administrator approval through the powershell.exe stand-in, its script,
// and the stand-in's reading of scripts and its Run steps.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/log.h"
#include "elevation.h"
#include "install/admin_approval.h"
#include "install/install_log.h"
#include "installer_fixture.h"
#include "net/download.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/system_registry.h"
#include "powershell_script.h"
#include "support/fake_time.h"
#include "support/read_file.h"

namespace vakro::install {
namespace {
namespace fs = std::filesystem;
using test_support::read_file;
using namespace std::chrono_literals;

class AdminApprovalTest : public InstallerFixture {
 protected:
  // However a test ends, a prompt held open answers and its helper ends.
  ~AdminApprovalTest() override { let_the_prompt_answer(); }
  // Blocks until the request has its result. Without a clock of the test's own, the optional goes
  // in empty.
  std::expected<ApprovalStatus, std::string> ask(const std::vector<std::string>& arguments,
                                                 std::optional<platform::WaitClock> clock = std::nullopt) {
    // Installing is the stage to post once approval is given; the approved run below shows it
    // following AwaitingApproval.
    return request_admin_approval(arguments, backend::ElevationReason::AllUsersInstall,
                                  backend::progress::Installing{}, control_,
                                  [&](const backend::InstallProgress& stage) { posted_.push_back(stage); },
                                  {.context = context(), .clock = clock});
  }
  // Arguments for the package whose app the tests look for under per_machine_app().
  std::vector<std::string> install_photo() const { return msiexec_install_args(package("photo-1.0"), false); }
  // A prompt the scenario holds open answers once this is called.
  void let_the_prompt_answer() const { std::ofstream{path("scenario.txt.release")}; }
  // Waits up to a minute for a helper line in the log.
  static bool logged(const log::Capture& logs, std::string_view text) {
    // 6000 tries with 10 ms between them make the minute. Polling is needed because the helper can
    // write its line after the request has returned.
    for (int tries = 0; tries < 6000; ++tries) {
      if (logs.contains(log::Level::Info, kLogTarget, text)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // The request reads this while it waits, so a test can cancel from another thread by storing
  // kTransferCancel.
  backend::JobControl control_{net::kTransferGoOn};
  // Filled by ask() alone; the cancel test passes a callback of its own.
  std::vector<backend::InstallProgress> posted_;
};

// With no scenario written, the prompt approves and the package is installed.
TEST_F(AdminApprovalTest, ApprovedRunInstallsForAllUsers) {
  log::Capture logs;
  const auto status = ask(install_photo());
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, ApprovalStatus(0));
  EXPECT_TRUE(fs::exists(per_machine_app("Vakro Photo", "VakroPhoto.exe")));
  // The whole list is compared, so a stage posted twice or in another order fails as well.
  EXPECT_EQ(posted_,
            (std::vector<backend::InstallProgress>{
                backend::progress::AwaitingApproval{.reason = backend::ElevationReason::AllUsersInstall},
                backend::progress::Installing{}}));
  EXPECT_TRUE(logs.contains(log::Level::Info, kLogTarget,
                            "administrator approval given (AllUsersInstall); Windows Installer is running"));
}

// The caller gets a general message, while the log keeps the reason for the request.
TEST_F(AdminApprovalTest, DeclinedPromptIsNotGiven) {
  scenario("approval: owner window\napproval: decline\n");
  log::Capture logs;
  EXPECT_EQ(ask(install_photo()), std::unexpected("Administrator approval was not given"));
  EXPECT_TRUE(
      logs.contains(log::Level::Warn, kLogTarget, "administrator approval declined (AllUsersInstall)"));
  EXPECT_FALSE(fs::exists(per_machine_app("Vakro Photo", "VakroPhoto.exe")));
}

// Two codes are at play: the scenario's 5 reaches only the helper's log line, while the error text
// carries 1, the value run_elevation returns for a failed start.
TEST_F(AdminApprovalTest, PromptThatFailedNamesTheHelpersCode) {
  scenario("approval: owner window\napproval: not started 5\n");
  log::Capture logs;
  EXPECT_EQ(ask(install_photo()), std::unexpected("Could not ask for administrator approval (error 1)"));
  EXPECT_TRUE(logs.contains(log::Level::Info, kLogTarget, "administrator approval helper: not started 5"));
}

// The prompt stays open until the test lets the user approve, after the
// cancel: the result comes while it is open, the approval only later.
TEST_F(AdminApprovalTest, CancelWhilePromptIsOpenStopsALateApproval) {
  scenario("approval: owner window\napproval: hold\n");
  log::Capture logs;
  // Tells the test's thread that the prompt is up, so the cancel can't come before it.
  std::promise<void> prompt_open;
  // The request blocks until it has a result, so it runs on a thread of its own while this one
  // cancels.
  auto asked = std::async(std::launch::async, [&] {
    bool open = false;
    auto status = request_admin_approval(
        install_photo(), backend::ElevationReason::AllUsersInstall, backend::progress::Installing{}, control_,
        [&](const backend::InstallProgress& stage) {
          // Only the first AwaitingApproval may set the promise; a second set_value() would throw.
          if (std::holds_alternative<backend::progress::AwaitingApproval>(stage) &&
              !std::exchange(open, true))
            prompt_open.set_value();
        },
        {.context = context()});
    // Without this, a request that failed early would leave the wait below hanging for good.
    if (!open) prompt_open.set_value();  // it ended without a prompt
    return status;
  });
  prompt_open.get_future().wait();
  control_ = net::kTransferCancel;
  // A future from std::async waits for its task when destroyed, and that happens before the
  // fixture's destructor runs. The prompt is therefore released here, before FAIL() returns, or
  // the test could hang instead of failing.
  if (asked.wait_for(1min) != std::future_status::ready) {
    let_the_prompt_answer();
    FAIL() << "the cancel did not end the wait for approval";
  }
  // The result is already here although the prompt is still held; the text is the same as for a
  // declined prompt, and only the log tells them apart.
  EXPECT_EQ(asked.get(), std::unexpected("Administrator approval was not given"));
  EXPECT_TRUE(logs.contains(log::Level::Warn, kLogTarget, "administrator approval cancelled while waiting"));
  // The name goes on after the process id with a part the test doesn't know, so the file is looked
  // for by its beginning.
  const fs::path cancel_file =
      platform::temporary_folder() / fmt::format("vezuzorari-approval-{}-", platform::current_process_id());
  // Keeps the test from passing when the loop meets no such file.
  bool found = false;
  for (const auto& entry : fs::directory_iterator(path("tmp"))) {
    if (entry.path().string().starts_with(cancel_file.string())) {
      found = true;
      EXPECT_EQ(read_file(entry.path()), "cancelled");
    }
  }
  EXPECT_TRUE(found);

  let_the_prompt_answer();  // the user approves, too late
  // The helper outlives the request, so its line is waited for. The two checks after it mean
  // something only once the helper has reported that it stopped the installer.
  EXPECT_TRUE(logged(
      logs,
      "administrator approval helper: approved after the job was cancelled; Windows Installer stopped"));
  EXPECT_FALSE(fs::exists(per_machine_app("Vakro Photo", "VakroPhoto.exe")));
  EXPECT_FALSE(
      platform::machine_registry().key_exists(platform::kLocalMachine64,
                                              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                              "{3F2504E0-4F89-41D3-9A0C-0305E82C3301}"));
}

// The prompt stays open until the launcher has given up: only then does
// the user decline.
TEST_F(AdminApprovalTest, NoAnswerWithinTheLimitGivesUp) {
  // The rules combine: the prompt is held first, and once released it answers with a decline.
  scenario("approval: owner window\napproval: hold\napproval: decline\n");
  // Time moves only when the wait sleeps through the clock below, so the ten minutes pass at once.
  testing::FakeTime time;
  log::Capture logs;
  EXPECT_EQ(ask(install_photo(), platform::WaitClock{&time, [&](auto step) { time.sleep(step); }}),
            std::unexpected("Administrator approval was not given"));
  // At least, not exactly: the last step may go past the limit.
  EXPECT_GE(time.elapsed(), 600s);
  EXPECT_TRUE(logs.contains(log::Level::Warn, kLogTarget,
                            "administrator approval not given within 600 s (AllUsersInstall)"));
  let_the_prompt_answer();
  // The scenario's decline reaches the log as code 1223. The helper runs in real time, so logged()
  // waits for it with real sleeps.
  EXPECT_TRUE(logged(logs, "administrator approval helper: not started 1223")) << "the helper ends by itself";
}

// The carriage return is refused before any stage is posted, so the user sees no prompt for a
// command that can't be run.
TEST_F(AdminApprovalTest, BadArgumentAsksNothing) {
  EXPECT_EQ(ask({"/i", "a\rb"}), std::unexpected("Invalid Windows Installer argument"));
  EXPECT_TRUE(posted_.empty());
}

TEST(ApprovalScript, EncodesThePartsStructure) {
  // The path has an apostrophe so that the script must double it inside its single-quoted literal.
  const std::string script =
      approval_script(4242, "C:\\Windows\\System32\\msiexec.exe", "/i \"C:\\it's\\a.msi\"",
                      "/tmp/vezuzorari-approval-4242-0.cancel");
  // The command travels as base64 of UTF-16LE text; decoding both layers must give the script back
  // unchanged.
  const auto bytes = base64_decode(encode_powershell_command(script));
  ASSERT_TRUE(bytes);
  const std::string decoded = platform::decode_utf16le(*bytes);
  EXPECT_EQ(decoded, script);
  // A PowerShell here-string opens with @' at the end of a line and closes with '@ at the start of
  // one, so the line feeds are part of what is checked.
  EXPECT_TRUE(decoded.starts_with("$ErrorActionPreference='Stop'\nAdd-Type -TypeDefinition @'\n"));
  EXPECT_NE(decoded.find("public static class VakroElevation"), std::string::npos);
  // The process id stands as a bare number and the other three arguments as quoted literals, where
  // it's has become it''s.
  EXPECT_TRUE(
      decoded.ends_with("}\n'@\nexit [VakroElevation]::Run(4242, 'C:\\Windows\\System32\\msiexec.exe', '/i "
                        "\"C:\\it''s\\a.msi\"', "
                        "'/tmp/vezuzorari-approval-4242-0.cancel')\n"));
}

TEST(PowerShellLiterals, ReadBackAsPowerShellReadsThem) {
  // The doubled quote reads as one. The count includes both outer quotes: 'a''b' is six
  // characters, and " rest" is left unread.
  EXPECT_EQ(standins::read_single_quoted("'a''b' rest"), (std::pair<std::string, std::size_t>{"a'b", 6}));
  EXPECT_EQ(standins::read_single_quoted("'a\u2019\u2019b\u2018'"), std::nullopt)
      << "a quote and an apostrophe make a pair";
  // Of a mixed pair the second character is kept, here U+2018.
  EXPECT_EQ(standins::read_single_quoted("'a\u2019\u2018b'")->first, "a\u2018b");
  EXPECT_EQ(standins::read_single_quoted("'a\u2019b'")->first, "a") << "a typographic quote ends the literal";
  EXPECT_EQ(standins::read_single_quoted("'open"), std::nullopt);
  const std::string pattern = std::string("f(") + standins::kNumberHole + ", " + standins::kLiteralHole + ")";
  // The holes come back in order, with the literal already unquoted.
  EXPECT_EQ(standins::match_line("f(12, 'x''y')", pattern), (std::vector<std::string>{"12", "x'y"}));
  // The literal ends after x, so y stands where the pattern wants the closing bracket.
  EXPECT_EQ(standins::match_line("f(12, 'x'y')", pattern), std::nullopt);
}

// A hidden window delays the start but doesn't prevent it: both runs go on to the same failed
// start.
TEST(ElevationSteps, OwnerSearchWaitsThreeSecondsForAHiddenWindow) {
  for (const bool visible : {false, true}) {
    testing::FakeTime time;
    std::vector<std::string> printed;
    int searches = 0;
    const standins::ElevationSeams seams{
        .wait = {&time, [&](auto step) { time.sleep(step); }},
        .owner_visible = [&] { return ++searches, visible; },
        .start_elevated =
            [](const standins::RunArguments&) -> std::expected<platform::ChildProcess, std::error_code> {
          // The error's value is 2, which is the number in the printed line.
          return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
        },
        .take_cancel_file = [](const std::string&) { return false; },
        .print_line = [&](std::string_view line) { printed.emplace_back(line); },
        .released = [] { return true; },
    };
    EXPECT_EQ(standins::run_elevation({.process_id = 7}, {}, seams), 1u);
    EXPECT_EQ(printed, std::vector<std::string>{"not started 2"});
    // A visible window is found at the first search, with no wait. A hidden one takes 16 searches
    // over 3000 ms, which fits one at the start and one after each of fifteen 200 ms waits.
    EXPECT_EQ(searches, visible ? 1 : 16);
    EXPECT_EQ(time.elapsed(), visible ? 0ms : 3000ms);
  }
}

TEST(Scenario, RulesAndTheirErrors) {
  // The comment and the blank line give no rule, so four lines make two rules.
  const auto rules = standins::parse_scenario(
      "# faults\n\nmsiexec uninstall unelevated: exit 1603\napproval: not started 5\n");
  ASSERT_TRUE(rules);
  ASSERT_EQ(rules->size(), 2u);
  // The rule's words must be among those of the call: "unelevated" is there in the first, and
  // "elevated" in the second doesn't stand in for it.
  EXPECT_EQ(standins::rules_for(*rules, "msiexec", {"uninstall", "unelevated"}).size(), 1u);
  EXPECT_TRUE(standins::rules_for(*rules, "msiexec", {"uninstall", "elevated"}).empty());
  EXPECT_EQ(standins::prompt_script(*rules).not_started, 5);
  EXPECT_TRUE(standins::prompt_script(*standins::parse_scenario("approval: hold\n")).hold);
  // An unknown action, or a delay with nothing after it, makes the whole text fail to parse.
  EXPECT_FALSE(standins::parse_scenario("msiexec: explode\n"));
  EXPECT_FALSE(standins::parse_scenario("approval: delay\n"));
}

}  // namespace
}  // namespace vakro::install
