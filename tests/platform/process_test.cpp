// Windows command lines and child processes on the Linux layer.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_lock.h"
#include "platform/folders.h"
#include "platform/memory_file.h"
#include "platform/process.h"
#include "platform/readiness.h"
#include "platform/standin_process.h"
#include "platform/windows_command_line.h"
#include "platform/windows_environment.h"
#include "support/child_process.h"
#include "support/named_rows.h"
#include "support/read_file.h"
#include "support/scoped_environment.h"
#include "support/temporary_folder.h"

namespace vakro::platform {
namespace {
namespace fs = std::filesystem;
using rows::PrintTo;
using rows::row_name;
using test_support::read_file;

// Reads back the arguments a test child wrote, each ended by a zero byte. Since the zero ends an
// item and does not merely separate two, empty arguments survive: "a", zero, zero, "b", zero gives
// "a", "" and "b". Bytes after the last zero are dropped.
std::vector<std::string> recorded_arguments(const fs::path& path) {
  std::vector<std::string> arguments;
  std::string item;
  for (const char c : read_file(path)) {
    if (c == '\0') {
      arguments.push_back(std::move(item));
      // A moved-from string has no specified content, so it is cleared before the next argument is
      // gathered.
      item.clear();
    } else {
      item += c;
    }
  }
  return arguments;
}

struct QuoteRow {
  const char* name;
  std::string argument;
  std::string quoted;
};

class QuoteWindowsArgument : public ::testing::TestWithParam<QuoteRow> {};

TEST_P(QuoteWindowsArgument, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(quote_windows_argument(GetParam().argument), GetParam().quoted);
}

// Backslashes are doubled only where a quote follows them. Two before a quote become four, and a
// fifth escapes the quote itself. The one at the end of "a b\" is doubled because the closing
// quote comes next, while in "a\" no quotes are added and it stays single. A quote without blanks
// is escaped but not enclosed.
INSTANTIATE_TEST_SUITE_P(Rows, QuoteWindowsArgument,
                         ::testing::Values(QuoteRow{"plain", "abc", "abc"}, QuoteRow{"empty", "", "\"\""},
                                           QuoteRow{"space", "a b", "\"a b\""},
                                           QuoteRow{"tab", "a\tb", "\"a\tb\""},
                                           QuoteRow{"quote", "a\"b", "a\\\"b"},
                                           QuoteRow{"backslashes_before_quote", "a\\\\\"b", "a\\\\\\\\\\\"b"},
                                           QuoteRow{"trailing_backslash_unquoted", "a\\", "a\\"},
                                           QuoteRow{"trailing_backslash_quoted", "a b\\", "\"a b\\\\\""},
                                           QuoteRow{"inner_backslashes", "C:\\a b\\c", "\"C:\\a b\\c\""}),
                         row_name<QuoteRow>);

struct SplitRow {
  const char* name;
  std::string line;
  std::vector<std::string> arguments;
};

class SplitWindowsCommandLine : public ::testing::TestWithParam<SplitRow> {};

TEST_P(SplitWindowsCommandLine, FollowsCommandLineToArgvW) {
  EXPECT_EQ(split_windows_command_line(GetParam().line), GetParam().arguments);
}

// Before a quote each pair of backslashes gives one, and an odd one left over makes the quote
// literal. Three give one backslash and a quote; four give two backslashes, and the quote opens a
// quoted part. The program name follows simpler rules, with no escapes. A doubled quote inside
// quotes gives one quote and ends the quoting, so the next blank splits again.
INSTANTIATE_TEST_SUITE_P(
    Rows, SplitWindowsCommandLine,
    ::testing::Values(
        SplitRow{"quoted_program", R"("C:\Program Files\p.exe" a)", {R"(C:\Program Files\p.exe)", "a"}},
        SplitRow{"program_takes_no_escapes", R"(p\" a)", {R"(p\")", "a"}},
        SplitRow{"quoted_parts_join", R"(p a\\\b d"e f"g h)", {"p", R"(a\\\b)", "de fg", "h"}},
        SplitRow{"odd_backslashes_escape", R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"}},
        SplitRow{"even_backslashes_open", R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"}},
        SplitRow{"doubled_quote_ends_quoting", R"(p a"b"" c d)", {"p", "ab\"", "c", "d"}},
        SplitRow{"empty_quoted", R"(p "" "")", {"p", "", ""}},
        SplitRow{"blanks_between", "p \t a  \t b ", {"p", "a", "b"}},
        SplitRow{"select_argument",
                 R"("explorer" /select,"\home\u\\a b\x.exe")",
                 {"explorer", R"(/select,\home\u\\a b\x.exe)"}}),
    row_name<SplitRow>);

// Composing and splitting must undo each other, whatever the quoting in between looks like. The
// lists gather the awkward cases: empty arguments, blanks, trailing backslashes, and quotes with
// backslashes before them.
TEST(WindowsCommandLine, ComposedListsSplitBackUnchanged) {
  const std::vector<std::vector<std::string>> lists{
      {"plain", "a b", "", "tab\there", "end\\", "end with space\\", "\"", "\\\"", "a\\\\\"b"},
      {"", "", "x"},
      {"C:\\Program Files\\x.msi", "TARGETDIR=C:\\a b\\", "PROP=x\"y z", "\\\\server\\share\\"},
      {"\t", " ", "\\", "\\\\", "\"\"", "a\"\"b", "new\nline"},
  };
  for (const auto& arguments : lists) {
    // Splitting returns the program as the first item, so it is put before the arguments expected.
    std::vector<std::string> expected{"C:\\Windows\\p.exe"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(split_windows_command_line(compose_windows_command_line("C:\\Windows\\p.exe", arguments)),
              expected);
  }
}

// A stand-in Windows folder of the test's own, with the test child as
// System32\probe.exe; lookups go through the Windows view of the process.
class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest() {
    fs::create_directories(windows() / "System32");
    fs::copy_file(VAKRO_TEST_CHILD, windows() / "System32" / "probe.exe");
    environment_.set("SystemRoot", windows().c_str());
    fs::create_directory(path("tmp"));
    // The temporary folder is the test's own too, so files left there by other programs cannot
    // disturb a count of leftovers.
    environment_.set("TMPDIR", path("tmp").c_str());
  }
  fs::path windows() const { return folder_.path() / "c" / "Windows"; }
  fs::path path(std::string_view name) const { return folder_.path() / name; }
  // Built anew for each call, so a test that changes a variable first passes on a view made after
  // the change.
  static EnvironmentLookup lookup() { return windows_environment(process_environment()); }

  // Starts a command, waits for its end and gives its exit code. Assertions that leave the
  // function cannot be used in one that returns a value, so a failure is recorded and 0xFFFFFFFF
  // returned, which matches no code the tests expect.
  std::uint32_t run(Command command) {
    auto child = start_process(command, lookup());
    EXPECT_TRUE(child) << child.error().message();
    if (!child) return 0xFFFFFFFF;
    auto code = child->wait();
    EXPECT_TRUE(code);
    return code.value_or(0xFFFFFFFF);
  }

  // Members are destroyed in reverse order, so the environment goes before the folder that its
  // values name.
  test_support::TemporaryFolder folder_;
  test_support::Environment environment_;
};

TEST_F(ProcessTest, StandInGetsTheRawLineAndOthersTheSplitArguments) {
  const std::vector<std::string> arguments{"a b", "", "tail\\", "q\"uote", "two\\\\\"", "\t"};
  // The first two arguments tell the child what to do and where to record; the file then holds
  // just those that follow. The same list goes to both kinds of program, so both ways of passing
  // it must give the same result.
  std::vector<std::string> standin{"args", path("standin").string()};
  standin.insert(standin.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(run({.program = "probe", .arguments = standin}), 0u);
  EXPECT_EQ(recorded_arguments(path("standin")), arguments);

  std::vector<std::string> ordinary{"args", path("ordinary").string()};
  ordinary.insert(ordinary.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(run({.program = VAKRO_TEST_CHILD, .arguments = ordinary}), 0u);
  EXPECT_EQ(recorded_arguments(path("ordinary")), arguments);
}

TEST_F(ProcessTest, RawArgumentsAreAppendedUnquoted) {
  // Quoted as an ordinary argument, the inner quotes would be escaped and reach the child as
  // characters. Appended as they stand, they group the blanks, and the text splits into two
  // arguments.
  EXPECT_EQ(run({.program = "probe",
                 .arguments = {"args", path("raw").string()},
                 .raw_arguments = R"(/select,"\a b\c" "x y")"}),
            0u);
  EXPECT_EQ(recorded_arguments(path("raw")), (std::vector<std::string>{R"(/select,\a b\c)", "x y"}));
}

TEST_F(ProcessTest, StandInReportsThirtyTwoBitExitCodes) {
  // 3221225477 is 0xC0000005, far beyond the eight bits of a Linux exit status, so the full code
  // has to come back by another way. The ordinary program below keeps the low byte: 1602 & 0xFF is
  // 66.
  EXPECT_EQ(run({.program = "probe", .arguments = {"exit", "3221225477"}}), 0xC0000005u);
  EXPECT_EQ(run({.program = "probe", .arguments = {"exit", "1602"}}), 1602u);
  // An ordinary program has Linux's eight bits.
  EXPECT_EQ(run({.program = VAKRO_TEST_CHILD, .arguments = {"exit", "1602"}}), 1602u & 0xFF);
  std::size_t left = 0;
  // Counted after all the runs above have been waited for, when no child can still need its status
  // file.
  for (const auto& entry : fs::directory_iterator(temporary_folder())) {
    if (entry.path().filename().string().starts_with("vakro-exit-")) ++left;
  }
  EXPECT_EQ(left, 0u) << "status files are removed";
}

TEST_F(ProcessTest, ElevationMarkReachesOnlyTheChildStartedElevated) {
  // The mark is set in this process on purpose. The first child must still see it unset, which
  // shows that it comes from the start request and not from the surroundings.
  environment_.set(std::string(kElevatedVariable).c_str(), "1");  // never inherited
  EXPECT_EQ(
      run({.program = "probe", .arguments = {"env", std::string(kElevatedVariable), path("plain").string()}}),
      0u);
  EXPECT_EQ(read_file(path("plain")), "<unset>");
  EXPECT_EQ(run({.program = "probe",
                 .arguments = {"env", std::string(kElevatedVariable), path("elevated").string()},
                 .elevated = true}),
            0u);
  EXPECT_EQ(read_file(path("elevated")), "1");
  // An ordinary program gets its arguments already split, so even when started elevated it must
  // not find the variable for the raw command line.
  EXPECT_EQ(run({.program = VAKRO_TEST_CHILD,
                 .arguments = {"env", std::string(kCommandLineVariable), path("ordinary").string()},
                 .elevated = true}),
            0u);
  EXPECT_EQ(read_file(path("ordinary")), "<unset>");
}

TEST_F(ProcessTest, EnvironmentChangesApply) {
  // A value in the list sets the variable for the child, and nullopt removes one that it would
  // otherwise inherit.
  EXPECT_EQ(run({.program = VAKRO_TEST_CHILD,
                 .arguments = {"env", "VAKRO_PROBE", path("set").string()},
                 .environment = {{"VAKRO_PROBE", "value"}}}),
            0u);
  EXPECT_EQ(read_file(path("set")), "value");
  environment_.set("VAKRO_PROBE", "inherited");
  EXPECT_EQ(run({.program = VAKRO_TEST_CHILD,
                 .arguments = {"env", "VAKRO_PROBE", path("removed").string()},
                 .environment = {{"VAKRO_PROBE", std::nullopt}}}),
            0u);
  EXPECT_EQ(read_file(path("removed")), "<unset>");
}

TEST_F(ProcessTest, LookupOrderAndNeverTheCurrentFolder) {
  const auto place = [&](const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(VAKRO_TEST_CHILD, folder / "tool.exe", fs::copy_options::overwrite_existing);
    return folder / "tool.exe";
  };
  // All four copies exist before the first lookup. Each is removed once it has been found, so the
  // next lookup shows which place comes after it; the first needs no removal, as later calls pass
  // no child path.
  const fs::path from_child_path = place(path("child-path"));
  const fs::path from_system32 = place(windows() / "System32");
  const fs::path from_windows = place(windows());
  const fs::path from_path = place(path("path"));
  // The relative entry comes first, so it would win over the absolute one if it were searched.
  environment_.set("PATH", ("relative:" + path("path").string()).c_str());

  EXPECT_EQ(find_program("tool", path("child-path").string(), lookup()), from_child_path);
  EXPECT_EQ(find_program("tool", std::nullopt, lookup()), from_system32);
  fs::remove(from_system32);
  // The name is given with its extension here and without it elsewhere; both forms must find the
  // same file.
  EXPECT_EQ(find_program("tool.exe", std::nullopt, lookup()), from_windows);
  fs::remove(from_windows);
  EXPECT_EQ(find_program("tool", std::nullopt, lookup()), from_path);
  fs::remove(from_path);

  // Neither the current folder nor a relative PATH entry is searched.
  const fs::path before = fs::current_path();
  // Once the current folder changes, the entry "relative" names a real folder with the tool in it,
  // and the current folder holds another copy. A failed lookup therefore means that both were
  // passed over, not that there was no file to find.
  place(path("relative"));
  fs::current_path(folder_.path());
  place(folder_.path());
  const auto found = find_program("tool", std::nullopt, lookup());
  // Put back before the checks, so that the process does not stay in a folder that is removed with
  // the test.
  fs::current_path(before);
  EXPECT_FALSE(found);
  EXPECT_EQ(found.error(), std::errc::no_such_file_or_directory);
}

TEST_F(ProcessTest, ChildKeepsOnlyTheStandardDescriptors) {
  // The lock is held open across the start, beside a descriptor that exec would pass on by itself.
  // The child must list neither.
  auto lock = FileLock::acquire(path("lifecycle.lock"));
  ASSERT_TRUE(lock);
  const int leaky = ::open(path("vezuzorari.log").c_str(), O_WRONLY | O_CREAT, 0600);  // no O_CLOEXEC
  ASSERT_GE(leaky, 0);
  EXPECT_EQ(run({.program = VAKRO_TEST_CHILD, .arguments = {"fds", path("fds").string()}}), 0u);
  ::close(leaky);
  EXPECT_EQ(read_file(path("fds")), "0\n1\n2\n");
}

TEST_F(ProcessTest, TerminateEndsTheChildsWholeGroup) {
  // The shell forks the sleeper, which would otherwise outlive it.
  auto child = start_process({.program = "/bin/sh",
                              .arguments = {"-c", std::string(VAKRO_TEST_CHILD) + " pid-sleep '" +
                                                      path("pid").string() + "' 30000; true"}},
                             lookup());
  ASSERT_TRUE(child);
  // The file appears once the sleeper runs, so the group is not ended before it has its second
  // member. The "true" at the end of the script keeps the shell from replacing itself with the
  // sleeper.
  const std::string pid = test_support::wait_for_file(path("pid"));
  ASSERT_FALSE(pid.empty());
  const pid_t sleeper = std::stoi(pid);
  EXPECT_FALSE(child->terminate());
  EXPECT_TRUE(child->wait());
  // The sleeper is the shell's child and not this process's, so it cannot be waited for and is
  // looked up by its number instead.
  EXPECT_TRUE(test_support::wait_until_gone(sleeper));
}

// A wait with a limit gives the code of a child that ended within it, as a
// stand-in reported it, and leaves one that still runs untouched.
TEST_F(ProcessTest, AWaitAtMostALimitTellsAnEndOrLeavesTheChildRunning) {
  auto ending = start_process({.program = "probe", .arguments = {"exit", "1602"}}, lookup());
  ASSERT_TRUE(ending);
  // The limit is only an upper bound: the child ends at once, and a slow machine still has time.
  const auto ended = ending->wait_at_most(std::chrono::minutes(10));
  ASSERT_TRUE(ended);
  // The result has two layers: an error if waiting failed, otherwise a code, or nullopt while the
  // child still runs.
  EXPECT_EQ(*ended, std::optional<std::uint32_t>(1602));

  auto staying = start_process(
      {.program = VAKRO_TEST_CHILD, .arguments = {"pid-sleep", path("pid").string(), "600000"}}, lookup());
  ASSERT_TRUE(staying);
  const std::string pid = test_support::wait_for_file(path("pid"));
  ASSERT_FALSE(pid.empty());
  const auto running = staying->wait_at_most(std::chrono::milliseconds(20));
  ASSERT_TRUE(running);
  EXPECT_EQ(*running, std::nullopt);
  EXPECT_FALSE(test_support::process_gone(std::stoi(pid)));
  EXPECT_FALSE(staying->terminate());
  // A child ended by a signal reports 128 plus its number, here 128 + 9 = 137. That also shows
  // that it was still alive until terminate was called.
  EXPECT_EQ(staying->wait(), 128u + SIGKILL);
}

// The child reads a memory file as its input, however large; the pipe of
// its output is waited on with others, and is ready once it ends.
TEST_F(ProcessTest, AMemoryFileIsTheInputAndTheOutputIsWaitedOn) {
  // 300 KiB is more than a Linux pipe holds by default, so cat blocks until its output is read.
  // Waiting for its end before reading would never return.
  std::vector<std::uint8_t> bytes(300 * 1024);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  auto input = memory_file("test-input", bytes);
  ASSERT_TRUE(input) << input.error().message();
  auto cat = start_process(
      {.program = "/bin/cat", .input = Stdio::File, .output = Stdio::Pipe, .input_file = input->get()},
      lookup());
  ASSERT_TRUE(cat) << cat.error().message();
  auto sleeper = start_process(
      {.program = VAKRO_TEST_CHILD, .arguments = {"sleep", "30000"}, .output = Stdio::Pipe}, lookup());
  ASSERT_TRUE(sleeper);
  const FileHandle cat_output = cat->take_output();
  const FileHandle sleeper_output = sleeper->take_output();
  const std::array descriptors{cat_output.get(), sleeper_output.get()};

  std::vector<std::uint8_t> read;
  std::array<char, 4096> buffer{};
  for (bool ended = false; !ended;) {
    // The answers come in the order of the descriptors: index 0 is cat and index 1 the sleeper.
    // With no limit given, the call returns when at least one is ready.
    const auto ready = wait_readable(descriptors, std::nullopt);
    ASSERT_TRUE(ready);
    EXPECT_FALSE((*ready)[1]);  // the sleeper writes nothing
    if (!(*ready)[0]) continue;
    const auto count = read_some(cat_output, buffer);
    ASSERT_TRUE(count);
    read.insert(read.end(), buffer.data(), buffer.data() + *count);
    // A read of zero bytes is the end of the output, which comes after cat has closed its side of
    // the pipe.
    ended = *count == 0;
  }
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(cat->wait().value_or(1), 0u);

  // The span holds the sleeper's descriptor alone, so its answer is at index 0 here and not at 1
  // as in the loop.
  const auto quiet = wait_readable(std::span(&descriptors[1], 1), std::chrono::milliseconds(20));
  ASSERT_TRUE(quiet);
  EXPECT_FALSE((*quiet)[0]);  // the time ran out
  EXPECT_FALSE(sleeper->terminate());
  // Ending the sleeper closes the writing side of its pipe. That counts as readable although no
  // byte was written, so a wait without a limit still returns.
  const auto ended = wait_readable(std::span(&descriptors[1], 1), std::nullopt);
  ASSERT_TRUE(ended);
  EXPECT_TRUE((*ended)[0]);
  EXPECT_TRUE(sleeper->wait());
}

TEST_F(ProcessTest, RefusesWhatCannotBeStarted) {
  EXPECT_EQ(start_process({.program = "missing-tool"}, lookup()).error(),
            std::errc::no_such_file_or_directory);
  // The explicit length keeps the zero byte inside the argument. Linux passes arguments as
  // zero-ended strings, so the child would receive just "a"; the start is refused instead.
  EXPECT_EQ(
      start_process({.program = VAKRO_TEST_CHILD, .arguments = {std::string("a\0b", 3)}}, lookup()).error(),
      std::errc::invalid_argument);
  // The argument alone fills the whole limit, so the program name before it takes the line over.
  EXPECT_EQ(
      start_process({.program = VAKRO_TEST_CHILD, .arguments = {std::string(kMaxCommandLineUnits, 'x')}},
                    lookup())
          .error(),
      std::errc::argument_list_too_long);
}

TEST(WindowsEnvironment, AnswersTheWindowsFoldersBesideSystemRoot) {
  const auto unset = [](std::string_view) { return std::optional<std::string>(); };
  // With no variable set, the folder given last stands in for SystemRoot, and the program folders
  // are placed beside it under the same parent.
  const auto view = windows_environment(unset, {}, "/x/c/Windows");
  EXPECT_EQ(view("SystemRoot"), "/x/c/Windows");
  EXPECT_EQ(view("ProgramW6432"), "/x/c/Program Files");
  EXPECT_EQ(view("ProgramFiles"), "/x/c/Program Files");
  EXPECT_EQ(view("ProgramFiles(x86)"), "/x/c/Program Files (x86)");

  const auto set = [](std::string_view name) {
    return name == "SystemRoot" ? std::optional<std::string>("/y/d/WINDOWS/") : std::nullopt;
  };
  const auto moved = windows_environment(set, {}, "/x/c/Windows");
  // A value that is set wins over the one given last and is returned as it stands, final slash
  // included. The slash must not count as a further level: the program folder is still
  // "/y/d/Program Files", not one inside WINDOWS.
  EXPECT_EQ(moved("SystemRoot"), "/y/d/WINDOWS/");
  EXPECT_EQ(moved("ProgramW6432"), "/y/d/Program Files");
  EXPECT_EQ(standin_windows_folder().filename(), "Windows");
}

}  // namespace
}  // namespace vakro::platform
