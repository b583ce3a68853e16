/*
 * Follows log records from the logging call to the file on disk, and then checks the line format,
 * the filters and the fault handling on their own. A LogState is shared by a writer and
 * open_log_file: records written before the file opens wait in it, opening moves them to the file,
 * and a failed opening discards them. Tests that only write through a LogWriter leave the global
 * sink alone, while those using InstalledLogger or log::Capture replace it for a while. Opening
 * also imports files with old names and rotates the earlier ones, so the order of those steps
 * shows in the file contents.
 */
#include "shell/logging.h"

#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/named_rows.h"
#include "support/read_file.h"
#include "support/temporary_folder.h"

namespace vakro::shell {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::read_file;
using test_support::TemporaryFolder;

// A newline at the very end adds no empty last line, so the number of lines equals the number of
// records.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Installs a logger over a state of the test's own and puts the old sink back.
class InstalledLogger {
 public:
  // The old sink comes back from the same call that installs the new one. The writer gets false
  // here; the death tests, which match standard error, pass true.
  explicit InstalledLogger(std::shared_ptr<LogState> state, LogFilter filter = LogFilter::standard())
      : previous_(log::set_sink(
            std::make_shared<ShellLogger>(std::move(filter), LogWriter(std::move(state), false)))) {}
  ~InstalledLogger() { log::set_sink(previous_); }

 private:
  std::shared_ptr<log::Sink> previous_;
};

// Only builds the paths. A test that needs one of these folders beforehand creates it itself.
store::UserDirs dirs_in(const TemporaryFolder& folder) {
  return store::UserDirs{folder.path() / "data", folder.path() / "cache"};
}

TEST(LogFile, RecordsBeforeTheFileOpensKeepTheFirst512ThenCountTheRest) {
  TemporaryFolder folder;
  auto state = std::make_shared<LogState>();
  InstalledLogger logger(state);
  for (int i = 0; i < 600; ++i) log::info(kShellTarget, "record {}", i);
  // The earliest records are kept and the latest dropped: of 600, numbers 0 to 511 wait and the
  // other 88 are merely counted.
  EXPECT_EQ(state->pending_count(), 512u);

  open_log_file(*state, dirs_in(folder), "Vakro Launcher 0.4.1 r10 · released 2026-10-17");
  log::info(kShellTarget, "after");

  const fs::path path = folder.path() / "data" / "logs" / "vezuzorari.log";
  const auto lines = lines_of(read_file(path));
  // 512 kept records, the line about dropped ones, the version line written on opening, and
  // "after" make 515.
  ASSERT_EQ(lines.size(), 515u);
  for (int i = 0; i < 512; ++i)
    ASSERT_TRUE(lines[i].ends_with(fmt::format("INFO  VakroLauncher] record {}", i))) << i;
  // Compared whole, unlike its neighbours: this line carries no time, level or label.
  EXPECT_EQ(lines[512], "88 earlier log lines were dropped before the log file was opened");
  EXPECT_TRUE(lines[513].ends_with(fmt::format(
      "INFO  VakroLauncher] Vakro Launcher 0.4.1 r10 · released 2026-10-17, log file {}", path.string())))
      << lines[513];
  EXPECT_TRUE(lines[514].ends_with("] after"));
}

TEST(LogFile, ARecordPastTheCapIsReplacedByTheCapLineAndNothingFollows) {
  TemporaryFolder folder;
  // With a cap of 100 the first line takes 61 bytes and the second would bring the file to 122, so
  // the cap line replaces it. "c" would still have fitted, but the file is off by then. The cap
  // line itself isn't held to the limit: the file ends at 129 bytes.
  auto state = std::make_shared<LogState>(100);
  LogWriter writer(state, false);
  open_log_file(*state, dirs_in(folder), "v");  // the version record goes to the old sink, not here
  writer.write(std::string(60, 'a') + "\n");
  writer.write(std::string(60, 'b') + "\n");
  writer.write("c\n");
  EXPECT_TRUE(state->file_off());
  EXPECT_EQ(read_file(folder.path() / "data" / "logs" / "vezuzorari.log"),
            std::string(60, 'a') + "\nlog file reached 100 bytes; later records go to standard error only\n");
}

TEST(LogFile, InvalidUtf8IsReplacedBeforeItReachesTheFile) {
  TemporaryFolder folder;
  auto state = std::make_shared<LogState>();
  LogWriter writer(state, false);
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape. The record is written before the file opens, so this covers the path through the
  // waiting records.
  writer.write(
      "a\xff"
      "b\n");
  open_log_file(*state, dirs_in(folder), "v");
  // The three bytes are U+FFFD, the replacement character, which stands in for the one invalid
  // byte.
  EXPECT_EQ(read_file(folder.path() / "data" / "logs" / "vezuzorari.log"),
            "a\xEF\xBF\xBD"
            "b\n");
}

TEST(LogFile, ADiskFlushHappensAtMostOnceASecond) {
  // A burst asks the time once per record and costs one flush; the next
  // comes a whole second after it. The flushes run on their own thread.
  TemporaryFolder folder;
  int reads = 0;
  // The clock the state reads. It moves only when flushes_after adds to it, so the limits can be
  // tested to the millisecond without sleeping.
  std::chrono::steady_clock::time_point now{};
  auto state = std::make_shared<LogState>(kLogCap, [&] {
    ++reads;
    return now;
  });
  LogWriter writer(state, false);
  open_log_file(*state, dirs_in(folder), "v");
  const auto flushes_after = [&](std::chrono::milliseconds later, int records) {
    now += later;
    for (int i = 0; i < records; ++i) writer.write("x\n");
    // Without this wait the count would race with the flushing thread.
    state->flusher().wait_idle();
    return state->flusher().flushes();
  };
  // The first record is flushed at once, with no second to wait out; the other two fall into the
  // same instant and add no flush.
  EXPECT_EQ(flushes_after(0ms, 3), 1u);
  // One reading for each of the three records, so opening the file read the clock zero times.
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(flushes_after(999ms, 2), 1u);
  // 999 ms and 1 ms add up to exactly one second since the first flush, which is already enough
  // for the next.
  EXPECT_EQ(flushes_after(1ms, 1), 2u);
  // The 3 + 2 + 1 records are all there: holding back a flush never holds back a record.
  EXPECT_EQ(read_file(folder.path() / "data" / "logs" / "vezuzorari.log"), "x\nx\nx\nx\nx\nx\n");
}

TEST(LogFile, RotationKeepsTwoPredecessors) {
  TemporaryFolder folder;
  const fs::path logs = folder.path() / "data" / "logs";
  fs::create_directories(logs);
  // With the marker present the old names are not imported, which leaves rotation alone to explain
  // the result.
  folder.write("data/logs/.vezuzorari-log-migration", "");
  folder.write("data/logs/vezuzorari.log", "current");
  folder.write("data/logs/vezuzorari.1.log", "one");
  folder.write("data/logs/vezuzorari.2.log", "two");
  auto state = std::make_shared<LogState>();
  open_log_file(*state, dirs_in(folder), "v");
  // Each file moves up one number and "two" falls off the end. The new file is empty because the
  // version record goes through the global sink, which is not tied to this state.
  EXPECT_EQ(read_file(logs / "vezuzorari.log"), "");
  EXPECT_EQ(read_file(logs / "vezuzorari.1.log"), "current");
  EXPECT_EQ(read_file(logs / "vezuzorari.2.log"), "one");
}

TEST(LogFile, OldNamesAreImportedOnceAndNeverOverwriteAFile) {
  TemporaryFolder folder;
  const fs::path logs = folder.path() / "data" / "logs";
  fs::create_directories(logs);
  folder.write("data/logs/brusvorn-launcher.log", "old current");
  folder.write("data/logs/brusvorn-launcher.1.log", "old one");
  folder.write("data/logs/vezuzorari.1.log", "new one");
  {
    // The block releases the first start's state before the second start opens the same folder.
    auto state = std::make_shared<LogState>();
    open_log_file(*state, dirs_in(folder), "v");
  }
  // Import comes before rotation. "old current" becomes vezuzorari.log, while "old one" is left
  // out because vezuzorari.1.log already exists. Rotation then moves "old current" to 1 and "new
  // one" to 2.
  EXPECT_EQ(read_file(logs / "vezuzorari.1.log"), "old current");
  EXPECT_EQ(read_file(logs / "vezuzorari.2.log"), "new one");
  EXPECT_EQ(read_file(logs / ".vezuzorari-log-migration"),
            "Previous log names imported; originals retained.\n");
  // The import copies, so the file with the old name keeps its content.
  EXPECT_EQ(read_file(logs / "brusvorn-launcher.log"), "old current");

  // A later start never imports again, even with the marker's text changed.
  folder.write("data/logs/.vezuzorari-log-migration", "changed");
  auto state = std::make_shared<LogState>();
  open_log_file(*state, dirs_in(folder), "v");
  // Plain rotation again: the empty file of the first start moves to 1, "old current" to 2, and
  // "new one" is gone. A second import would have brought old content back.
  EXPECT_EQ(read_file(logs / "vezuzorari.1.log"), "");
  EXPECT_EQ(read_file(logs / "vezuzorari.2.log"), "old current");
}

TEST(LogFile, NoFolderEndsBufferingWithAWarning) {
  TemporaryFolder folder;
  folder.write("data", "a file where the folder should be");
  auto state = std::make_shared<LogState>();
  LogWriter writer(state, false);
  writer.write("early\n");
  log::Capture capture;
  open_log_file(*state, dirs_in(folder), "v");
  EXPECT_TRUE(state->file_off());
  // The waiting record is thrown away, not kept for a file that will never open.
  EXPECT_EQ(state->pending_count(), 0u);
  EXPECT_TRUE(capture.contains(log::Level::Warn, kShellTarget,
                               "no log file: The folder " + (folder.path() / "data").string() + " must be"));

  auto unresolved = std::make_shared<LogState>();
  // The folders are passed as an expected value, so a failure to find them arrives here as text
  // and ends up in the warning after "no log file: ".
  open_log_file(*unresolved, std::unexpected(std::string("no home")), "v");
  EXPECT_TRUE(capture.contains(log::Level::Warn, kShellTarget, "no log file: no home"));
}

// A logs folder (or the data folder above it) that is a link, or that
// belongs to another user, is never written through; the one warning names
// the folder refused.
struct RefusedFolder {
  std::string_view name;
  std::string_view refused;                    // below the test folder
  std::function<void(const fs::path&)> plant;  // the test folder
  std::string_view reason;
};

// Plants one unfit folder, opens the log file and checks that nothing was written. The link target
// is created before plant runs, because the rows link to it.
void expect_refused(const RefusedFolder& row) {
  SCOPED_TRACE(row.name);
  TemporaryFolder folder;
  fs::create_directories(folder.path() / "elsewhere");
  row.plant(folder.path());
  auto state = std::make_shared<LogState>();
  log::Capture capture;
  open_log_file(*state, dirs_in(folder), "v");
  EXPECT_TRUE(state->file_off());
  // Exactly one record: the warning isn't repeated, and the version line that a successful opening
  // logs must not appear.
  EXPECT_EQ(capture.records().size(), 1u);
  EXPECT_TRUE(capture.contains(
      log::Level::Warn, kShellTarget,
      fmt::format("no log file: The folder {} {}", (folder.path() / row.refused).string(), row.reason)));
  EXPECT_TRUE(fs::is_empty(folder.path() / "elsewhere"));
  // exists follows links, so this looks inside the link's target as well as in a real logs folder.
  EXPECT_FALSE(fs::exists(folder.path() / "data" / "logs" / "vezuzorari.log"));
}

TEST(LogFile, AFolderThatIsALinkIsNotWrittenThrough) {
  const RefusedFolder rows[] = {
      {"logs is a link", "data/logs",
       [](const fs::path& root) {
         // The parent has to be real here, so that logs is the only link on the path. In the next
         // row data itself is the link, and a logs folder made beneath it would land in elsewhere.
         fs::create_directories(root / "data");
         fs::create_directory_symlink(root / "elsewhere", root / "data" / "logs");
       },
       "must be a real directory, not a link"},
      {"data is a link", "data",
       [](const fs::path& root) { fs::create_directory_symlink(root / "elsewhere", root / "data"); },
       "must be a real directory, not a link"},
  };
  for (const RefusedFolder& row : rows) expect_refused(row);
}

TEST(LogFile, AFolderOfAnotherUserIsNotWrittenIn) {
  // Root is also what makes the test meaningful: root can write into another user's folder, so a
  // refusal must come from comparing owners and not from a failed write.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  const RefusedFolder rows[] = {
      {"logs", "data/logs",
       [](const fs::path& root) {
         fs::create_directories(root / "data" / "logs");
         // The id only has to differ from the test's own, which is 0 at this point. A failed
         // assertion leaves just this lambda; expect_refused still runs on and reports its own
         // failures.
         ASSERT_EQ(::chown((root / "data" / "logs").c_str(), 65534, 65534), 0);
       },
       "belongs to another user"},
      {"data", "data",
       [](const fs::path& root) {
         fs::create_directories(root / "data");
         ASSERT_EQ(::chown((root / "data").c_str(), 65534, 65534), 0);
       },
       "belongs to another user"},
  };
  for (const RefusedFolder& row : rows) expect_refused(row);
}

struct LabelRow {
  std::string name;
  std::string target;
  std::string label;
};
class Labels : public testing::TestWithParam<LabelRow> {};
// The old name is replaced wherever it occurs, in any mix of case and more than once. A
// "_launcher" after it goes too, and an underscore following that turns into "::", so
// brusvorn_launcher_native gives vezuzorari::native. A target without the old name is left as it
// is.
TEST_P(Labels, RenameTheOldProductName) {
  EXPECT_EQ(log_target_label(GetParam().target), GetParam().label);
}
INSTANTIATE_TEST_SUITE_P(Shell, Labels,
                         testing::Values(LabelRow{"native", "brusvorn_launcher_native::backend",
                                                  "vezuzorari::native::backend"},
                                         LabelRow{"bare", "brusvorn_launcher", "vezuzorari"},
                                         LabelRow{"mixed_case", "xBrusVornY", "xvezuzorariY"},
                                         LabelRow{"twice", "brusvornBRUSVORN", "vezuzorarivezuzorari"},
                                         LabelRow{"other", "VakroLauncher::tray", "VakroLauncher::tray"}),
                         rows::row_name<LabelRow>);

TEST(LogLine, HasTimeLevelLabelAndMessage) {
  // 6'900 milliseconds make 6.9 seconds, which must print as 06: the fraction is cut off, not
  // rounded.
  const auto time = std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + std::chrono::hours{23} +
                    std::chrono::minutes{21} + std::chrono::milliseconds{6'900};
  // The level is padded to five characters, hence two spaces after INFO and one after ERROR.
  EXPECT_EQ(format_log_line(time, log::Level::Info, "VakroLauncher", "Vakro Launcher exits"),
            "[2026-12-14T23:21:06Z INFO  VakroLauncher] Vakro Launcher exits\n");
  // The formatter renames the target itself, so callers pass it as it is.
  EXPECT_EQ(format_log_line(time, log::Level::Error, "brusvorn_launcher_x", "m"),
            "[2026-12-14T23:21:06Z ERROR vezuzorari::x] m\n");
}

struct FilterRow {
  std::string name;
  std::string filter;  // empty: the standard one
  log::Level level;
  std::string target;
  bool allowed;
};
class Filters : public testing::TestWithParam<FilterRow> {};
TEST_P(Filters, Decide) {
  const FilterRow& row = GetParam();
  const LogFilter filter = row.filter.empty() ? LogFilter::standard() : LogFilter::parse(row.filter);
  EXPECT_EQ(filter.allows(row.level, row.target), row.allowed);
}
// The longest matching prefix decides, even when it is the stricter one: a::b::c matches both
// entries, and a::b=error refuses a warning that a=debug would let through. Entries that can't be
// read are skipped without spoiling the rest, so "info" still applies in the last row.
INSTANTIATE_TEST_SUITE_P(
    Shell, Filters,
    testing::Values(
        FilterRow{"standard_info_va", "", log::Level::Info, "va_channel", true},
        FilterRow{"standard_info_other", "", log::Level::Info, "other", false},
        FilterRow{"standard_warn_other", "", log::Level::Warn, "other", true},
        FilterRow{"standard_debug_shell", "", log::Level::Debug, "VakroLauncher", false},
        FilterRow{"standard_info_native", "", log::Level::Info, "brusvorn_launcher_native::x", true},
        FilterRow{"longest_prefix_wins", "a=debug,a::b=error", log::Level::Warn, "a::b::c", false},
        FilterRow{"shorter_prefix_elsewhere", "a=debug,a::b=error", log::Level::Debug, "a::c", true},
        FilterRow{"bare_level", "trace", log::Level::Trace, "x", true},
        FilterRow{"off", "off", log::Level::Error, "x", false},
        FilterRow{"bad_entries_ignored", "nonsense,x=loud,info", log::Level::Info, "x", true}),
    rows::row_name<FilterRow>);

TEST(Faults, AThreadFaultIsOneErrorRecordAndEndsOnlyThatThread) {
  log::Capture capture;
  std::promise<void> reached;
  ASSERT_TRUE(start_detached_thread("fault-test", [&] {
    reached.set_value();
    throw std::runtime_error("boom");
  }));
  // Shows only that the thread has started. The record is written after the throw, so it has to be
  // waited for separately.
  reached.get_future().wait();
  // A detached thread can't be joined, so the test polls, for at most five seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!capture.contains(log::Level::Error, kLoggingTarget, "internal error: std::runtime_error: boom") &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Asked again because the loop also ends on a timeout. Getting here at all shows that the fault
  // did not end the process.
  EXPECT_TRUE(
      capture.contains(log::Level::Error, kLoggingTarget, "internal error: std::runtime_error: boom"));
}

void throw_logic_error(const char* text) {
  throw std::logic_error(text);
}
// An exception that reaches a noexcept frame ends in std::terminate.
void call_without_exceptions(void (*body)(const char*), const char* text) noexcept {
  body(text);
}

TEST(FaultsDeathTest, AMainThreadFaultEndsTheProcessAfterItsRecord) {
  // This style starts the test program afresh for the child instead of only forking it, which
  // matters once earlier tests may have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The sink and the hook are changed only in the child process, so nothing has to be put back.
  // The expected text is a regular expression, which is why the bracket is escaped.
  EXPECT_DEATH(
      {
        auto state = std::make_shared<LogState>();
        log::set_sink(std::make_shared<ShellLogger>(LogFilter::standard(), LogWriter(state, true)));
        install_fault_hook();
        call_without_exceptions(throw_logic_error, "broken");
      },
      "ERROR VakroLauncher::logging\\] internal error: std::logic_error: broken");
  // With the filter off the error record is refused, yet the fault still reaches standard error in
  // a plain form with no time or level.
  EXPECT_DEATH(
      {
        log::set_sink(std::make_shared<ShellLogger>(LogFilter::parse("off"),
                                                    LogWriter(std::make_shared<LogState>(), true)));
        install_fault_hook();
        call_without_exceptions(throw_logic_error, "quiet");
      },
      "vezuzorari: internal error: std::logic_error: quiet");
}

}  // namespace
}  // namespace vakro::shell
