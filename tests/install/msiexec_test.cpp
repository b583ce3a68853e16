// Windows Installer command lines, exit codes and the installer slot.
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "install/msiexec.h"
#include "net/download.h"
#include "platform/windows_command_line.h"
#include "support/named_rows.h"

namespace vakro::install {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using rows::PrintTo;
using rows::row_name;

// Checks how arguments become a Windows Installer command line, how exit codes become results, and
// how one installer run holds off the next. Quoting is tested one argument at a time from a table,
// then as a whole by splitting the finished text again. The slot tests hold the slot on the test's
// own thread and start a second take on another one. They use Posted to learn that the second take
// is waiting before they release, pause or cancel.
struct QuoteRow {
  const char* name;
  std::string argument;
  std::string quoted;
};

class QuoteMsiexecArg : public ::testing::TestWithParam<QuoteRow> {};

TEST_P(QuoteMsiexecArg, QuotesValuesAndKeepsPropertyNames) {
  EXPECT_EQ(quote_msiexec_arg(GetParam().argument), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, QuoteMsiexecArg,
    ::testing::Values(QuoteRow{"switch", "/passive", "/passive"},
                      QuoteRow{"plain_property", "REINSTALLMODE=amus", "REINSTALLMODE=amus"},
                      QuoteRow{"value_ending_in_backslash", R"(TARGETDIR=C:\a b\)",
                               R"(TARGETDIR="C:\a b\\")"},
                      QuoteRow{"path_with_space", R"(C:\Program Files\x.msi)", R"("C:\Program Files\x.msi")"},
                      QuoteRow{"empty", "", R"("")"}, QuoteRow{"quote", "a\"b", R"("a\"b")"},
                      QuoteRow{"property_value_with_quote", "PROP=x\"y z", R"("PROP=x\"y z")"},
                      QuoteRow{"lower_case_property", "prop=a b", R"("prop=a b")"},
                      QuoteRow{"dotted_property", "A.B_1=x y", R"(A.B_1="x y")"},
                      QuoteRow{"empty_name", "=a b", R"("=a b")"},
                      QuoteRow{"backslashes_before_quote", "a\\\\\"b c", R"("a\\\\\"b c")"}),
    row_name<QuoteRow>);

TEST(MsiexecCommandText, SplitsBackIntoTheArguments) {
  // These are the hard cases for a splitter: spaces, a tab, a trailing backslash, an inner quote,
  // backslashes before a quote, and an empty argument, which would vanish if it were not quoted.
  const std::vector<std::string> arguments{"/i",          R"(C:\Program Files\x y\app.msi)",
                                           "/passive",    "TARGETDIR=C:\\a b\\",
                                           "PROP=x\"y z", "",
                                           "tab\there\\", "a\\\\\"b"};
  const auto text = msiexec_command_text(arguments);
  ASSERT_TRUE(text);
  // The text holds the arguments alone, so a program name is put in front before splitting and
  // expected as the first word.
  std::vector<std::string> expected{"msiexec"};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(platform::split_windows_command_line("msiexec " + *text), expected);
}

TEST(MsiexecCommandText, RefusesLineBreaksNulAndInvalidUtf8) {
  // The NUL case passes its length, because a plain literal would end at "a". The last case is the
  // first byte of a two-byte UTF-8 sequence with nothing after it.
  for (const std::string& bad :
       {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3), std::string("\xC3")}) {
    EXPECT_EQ(msiexec_command_text(std::vector<std::string>{"/i", bad}),
              std::unexpected("Invalid Windows Installer argument"));
  }
}

TEST(MsiexecArguments, ListsForInstallAndRemoval) {
  EXPECT_EQ(msiexec_install_args("/p/a.msi", true),
            (std::vector<std::string>{"/i", "/p/a.msi", "/passive", "/norestart", "REINSTALLMODE=amus",
                                      "ALLUSERS=2", "MSIINSTALLPERUSER=1"}));
  // With false the two scope properties turn to 1 and 0, and the log switch with its path comes
  // after the arguments of a plain install.
  EXPECT_EQ(msiexec_args_with_log("/p/a.msi", false, "/l/x.log"),
            (std::vector<std::string>{"/i", "/p/a.msi", "/passive", "/norestart", "REINSTALLMODE=amus",
                                      "ALLUSERS=1", "MSIINSTALLPERUSER=0", "/l*v", "/l/x.log"}));
  EXPECT_EQ(
      msiexec_uninstall_args("{0a1b2c3d-4E5F-6a7b-8C9D-0e1f2a3b4c5d}"),
      (std::vector<std::string>{"/x", "{0a1b2c3d-4E5F-6a7b-8C9D-0e1f2a3b4c5d}", "/passive", "/norestart"}));
  // In order: no braces, a letter that is not hexadecimal, a hyphen one place too late, a trailing
  // space, and nothing at all.
  for (const char* bad :
       {"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d", "{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5g}",
        "{0a1b2c3d4-e5f-6a7b-8c9d-0e1f2a3b4c5d}", "{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d} ", ""}) {
    EXPECT_EQ(msiexec_uninstall_args(bad), std::unexpected("Invalid MSI product code")) << bad;
  }
}

TEST(MsiexecPath, JoinsSystemRoot) {
  const auto with = [](std::string_view name) {
    return name == "SystemRoot" ? std::optional<std::string>("/w/Windows") : std::nullopt;
  };
  EXPECT_EQ(msiexec_path(with), fs::path("/w/Windows/System32/msiexec.exe"));
  // Without SystemRoot the path falls back to C:\Windows. The expected path is joined with the
  // path operator, so the separators are those of the platform running the test.
  EXPECT_EQ(msiexec_path([](std::string_view) { return std::optional<std::string>(); }),
            fs::path("C:\\Windows") / "System32" / "msiexec.exe");
}

TEST(ExitCodes, VerifiedAndReleaseFeedRoads) {
  // 1641 and 3010 are Windows Installer's codes for an install that succeeded but starts or needs
  // a restart, so both mappings must count them as success.
  for (const int success : {0, 1641, 3010}) {
    EXPECT_TRUE(msi_exit_result(success));
    EXPECT_TRUE(msiexec_exit_result(success));
  }
  EXPECT_EQ(msi_exit_result(1602), std::unexpected("cancelled"));
  EXPECT_EQ(msi_exit_result(1618), std::unexpected("Another Windows installation is in progress"));
  EXPECT_EQ(msi_exit_result(-5), std::unexpected("Windows Installer stopped with error -5"));
  // No exit code at all has its own message, apart from the one that carries a number.
  EXPECT_EQ(msi_exit_result(std::nullopt), std::unexpected("Windows Installer was interrupted"));
  EXPECT_EQ(msiexec_exit_result(1925),
            std::unexpected("Windows didn't allow the install (administrator permission is needed)"));
  EXPECT_EQ(msiexec_exit_result(1303), msiexec_exit_result(1925));
  // The two mappings word the same code differently, so one cannot stand in for the other where
  // the text is shown.
  EXPECT_EQ(msiexec_exit_result(1618),
            std::unexpected("another installation is in progress. Wait for it to finish, then try again."));
  EXPECT_EQ(msiexec_exit_result(1603), std::unexpected("the Windows Installer stopped with error 1603"));
}

TEST(DryRun, OnlyTheOneCharacterOne) {
  for (const auto& [value, enabled] : std::vector<std::pair<std::optional<std::string>, bool>>{
           {"1", true}, {"true", false}, {"11", false}, {"", false}, {std::nullopt, false}}) {
    // The lookup ignores the name it is asked for, so this checks how the value is judged and not
    // which variable is read.
    EXPECT_EQ(install_dry_run_enabled([&](std::string_view) { return value; }), enabled);
  }
}

TEST(RunMsiexec, BadArgumentStartsNothing) {
  ChildContext context = default_child_context();
  // SystemRoot leads to a folder without msiexec.exe. A valid list therefore fails at the start,
  // while the list with a line break reports the argument, which shows that the arguments are
  // checked first.
  context.environment = [](std::string_view name) {
    return name == "SystemRoot" ? std::optional<std::string>("/nonexistent") : std::nullopt;
  };
  EXPECT_EQ(run_msiexec(std::vector<std::string>{"/i", "a\nb"}, context),
            std::unexpected("Invalid Windows Installer argument"));
  EXPECT_EQ(run_msiexec(std::vector<std::string>{"/i", "a"}, context),
            std::unexpected("Could not start Windows Installer (No such file or directory)"));
}

// Progress posted by one job, in order.
struct Posted {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<backend::InstallProgress> stages;
  // The sink keeps a pointer to this object, so a Posted must outlive the job that posts to it.
  ProgressSink sink() {
    return [this](const backend::InstallProgress& stage) {
      {
        std::lock_guard lock(mutex);
        stages.push_back(stage);
      }
      // Notified after the lock is released, so that a woken waiter can take the mutex at once.
      changed.notify_all();
    };
  }
  std::vector<backend::InstallProgress> taken() {
    std::lock_guard lock(mutex);
    return stages;
  }
  // False when fewer came within a minute.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    // The predicate also covers a stage posted before the wait began, which would otherwise be a
    // missed wake-up.
    return changed.wait_for(lock, 1min, [&] { return stages.size() >= count; });
  }
};

TEST(InstallerSlot, SecondRunWaitsThenInstalls) {
  InstallerSlot slot;
  backend::JobControl control{net::kTransferGoOn};
  auto first = slot.take(control, {}, backend::progress::Installing{});
  ASSERT_TRUE(first);
  Posted posted;
  auto second = std::async(std::launch::async, [&] {
    // Only the yes or no leaves the thread; a slot won here is released again when this statement
    // ends.
    return slot.take(control, posted.sink(), backend::progress::Installing{}).has_value();
  });
  ASSERT_TRUE(posted.wait_for(1));
  EXPECT_EQ(posted.taken(), std::vector<backend::InstallProgress>{backend::progress::Waiting{}});
  control = net::kTransferPause;  // a pause changes nothing here
  // Gives the waiting thread time to see the pause; a take that ended because of it would make the
  // future ready.
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(second.wait_for(0s), std::future_status::timeout);
  { auto released = std::move(*first); }
  // The block above moved the hold out of `first` and destroyed it, which frees the slot for this
  // take.
  EXPECT_TRUE(second.get());
  EXPECT_EQ(posted.taken(), (std::vector<backend::InstallProgress>{backend::progress::Waiting{},
                                                                   backend::progress::Installing{}}));
}

TEST(InstallerSlot, CancelWhileWaitingEndsSoon) {
  InstallerSlot slot;
  backend::JobControl idle{net::kTransferGoOn};
  auto taken = slot.take(idle, {}, backend::progress::Removing{});
  ASSERT_TRUE(taken);
  // Kept in an optional so that the failing path below can let go of the slot before the test
  // ends.
  std::optional<InstallerSlot::Held> held(std::move(*taken));
  backend::JobControl control{net::kTransferGoOn};
  Posted posted;
  auto waiting = std::async(std::launch::async, [&] {
    const auto got = slot.take(control, posted.sink(), backend::progress::Removing{});
    return got ? std::string("taken") : got.error();
  });
  ASSERT_TRUE(posted.wait_for(1));
  control = net::kTransferCancel;
  // The cancel ends the wait while the slot stays held; how soon is
  // cancel_bench's to report.
  if (waiting.wait_for(1min) != std::future_status::ready) {
    // The future's destructor joins the thread, and it runs before that of `held`. Without this
    // reset a take that ignores the cancel would hang the test instead of failing it.
    held.reset();
    FAIL() << "the cancel did not end the wait";
  }
  EXPECT_EQ(waiting.get(), "cancelled");
  // A cancelled take must not post the stage it was waiting to begin.
  EXPECT_EQ(posted.taken(), std::vector<backend::InstallProgress>{backend::progress::Waiting{}});
}

}  // namespace
}  // namespace vakro::install
