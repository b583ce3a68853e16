/*
 * Checks which arguments make the launcher print its version or help text. The argument table runs
 * in-process against command_line_answer; the same texts are then expected from the built
 * executable, run through a pipe so that its standard output and exit code can be compared. The
 * last test calls run_launcher directly with a brand already installed and expects a failure
 * before anything is printed.
 */
#include <sys/wait.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/brand.h"
#include "shell/command_line.h"
#include "shell/launcher.h"

namespace vakro::shell {
namespace {

// The two escaped bytes are the UTF-8 form of the middle dot. The space after them also ends the
// second escape, which would otherwise take in further hex digits.
constexpr std::string_view kBanner = "Vakro Launcher 0.4.1 r10 \xC2\xB7 released 2026-10-17\n";
constexpr std::string_view kHelp =
    "Vakro Launcher 0.4.1 r10 \xC2\xB7 released 2026-10-17\n"
    "Usage: Vakro Launcher [--version] [--help]\n"
    "Command line: vezuzorari-cli --help\n";

TEST(CommandLine, AnswersVersionAndHelp) {
  struct Case {
    std::vector<std::string_view> args;
    std::optional<std::string_view> answer;
  };
  // A version flag wins over a help flag even when it comes second, and unknown words are passed
  // over. Matching is exact: another case, a trailing space or "=1" gives no answer.
  const Case cases[] = {
      {{"--version"}, kBanner},     {{"-V"}, kBanner},
      {{"--help"}, kHelp},          {{"-h"}, kHelp},
      {{"--help", "-V"}, kBanner},  {{"--hidden", "--version"}, kBanner},
      {{"unknown", "-h"}, kHelp},   {{}, std::nullopt},
      {{"--hidden"}, std::nullopt}, {{"--VERSION"}, std::nullopt},
      {{"-v"}, std::nullopt},       {{"--version=1"}, std::nullopt},
      {{"--help "}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto answer = command_line_answer(c.args, kLauncherDisplayName);
    std::string joined;
    for (auto a : c.args) joined += std::string(a) + " ";
    // Stops the test on a mismatch, so that below a present answer implies a present c.answer and
    // both can be dereferenced.
    ASSERT_EQ(answer.has_value(), c.answer.has_value()) << joined;
    if (answer) {
      EXPECT_EQ(*answer, *c.answer) << joined;
    }
  }
}

struct ProcessRun {
  std::string out;
  // Stays -1 when the pipe can't be opened or the process dies from a signal, so neither passes
  // for exit code 0.
  int exit_code = -1;
};

ProcessRun run_launcher_process(const std::string& args) {
  ProcessRun run;
  // The shell splits args at spaces, so "--help -V" arrives as two arguments. Standard error is
  // dropped to keep the output comparable byte for byte.
  FILE* pipe = popen((std::string(VAKRO_LAUNCHER_PATH) + " " + args + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[256];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  // Called only after reading to the end, so the child is never cut off while writing; the result
  // is a wait status, not yet an exit code.
  const int status = pclose(pipe);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

TEST(CommandLine, TheExecutableAnswersOnStandardOutput) {
  const ProcessRun version = run_launcher_process("--version");
  EXPECT_EQ(version.out, kBanner);
  EXPECT_EQ(version.exit_code, 0);

  const ProcessRun help = run_launcher_process("--help -V");
  EXPECT_EQ(help.out, kBanner);
  EXPECT_EQ(help.exit_code, 0);
}

// A process in which a catalogue record is in force already was set up by
// something else: the start stops there, before even the command line.
TEST(CommandLine, AStartWithACatalogueRecordInForceEndsWithOneAndAnswersNothing) {
  // Static, so the record outlives this test, which leaves it installed.
  static const catalog::Brand other = catalog::builtin_brand();
  ASSERT_TRUE(catalog::install_brand(other));
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  const std::string_view args[] = {"--version"};
  EXPECT_EQ(run_launcher(args, out), ExitCode::Failure);
  EXPECT_EQ(std::ftell(out), 0);
  std::fclose(out);
}

}  // namespace
}  // namespace vakro::shell
