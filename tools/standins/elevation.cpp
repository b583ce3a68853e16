/*
 * Plays out an elevation prompt: prompt_script folds the scenario's rules into one answer, and
 * run_elevation acts on it through the functions in ElevationSeams. The cancel file is looked at
 * only after the start, so a cancel made during the delay or hold still stops the installer.
 */
#include "elevation.h"

#include <fmt/format.h>

namespace vakro::standins {
namespace {

constexpr std::chrono::milliseconds kHoldStep{20};
constexpr std::chrono::milliseconds kLongestHold{600'000};

}  // namespace

// A flag stays set once a rule sets it, delays add up (100 and 250 give 350 ms), and the last "not
// started" rule wins.
PromptScript prompt_script(const std::vector<ScenarioRule>& rules) {
  PromptScript prompt;
  for (const ScenarioRule& rule : rules) {
    if (rule.action == "owner window") prompt.owner_window = true;
    if (rule.action == "decline") prompt.decline = true;
    if (rule.action == "not started") prompt.not_started = rule.number;
    if (rule.action == "delay") prompt.delay += std::chrono::milliseconds(*rule.number);
    if (rule.action == "hold") prompt.hold = true;
  }
  return prompt;
}

std::uint32_t run_elevation(const RunArguments& run, const PromptScript& prompt,
                            const ElevationSeams& seams) {
  bool owner = seams.owner_visible();
  // The retries last 15 * 200 ms = 3 s at most, and a process id of 0 skips them.
  for (int tries = 0; !owner && run.process_id != 0 && tries < 15; ++tries) {
    seams.wait.sleep(std::chrono::milliseconds(200));
    owner = seams.owner_visible();
  }
  if (prompt.delay.count() > 0) seams.wait.sleep(prompt.delay);
  // A test that never releases leaves no helper behind for longer than the
  // launcher's own wait.
  for (auto held = std::chrono::milliseconds(0); prompt.hold && !seams.released() && held < kLongestHold;
       held += kHoldStep)
    seams.wait.sleep(kHoldStep);
  const auto not_started = [&](std::int64_t error) -> std::uint32_t {
    seams.print_line(fmt::format("not started {}", error));
    // 1223 is Windows' code for a prompt the user cancelled. Other errors show only in the printed
    // line: 2 prints "not started 2" and exits with 1.
    return error == 1223 ? 1223 : 1;
  };
  if (prompt.decline) return not_started(1223);
  if (prompt.not_started) return not_started(*prompt.not_started);
  auto installer = seams.start_elevated(run);
  if (!installer) return not_started(2);  // the file was not found
  if (seams.take_cancel_file(run.cancel_file)) {
    installer->terminate();
    (void)installer->wait();
    seams.print_line("approved after the job was cancelled; Windows Installer stopped");
    return 1602;
  }
  seams.print_line("approved");
  const auto code = installer->wait();
  return code ? *code : 1;
}

}  // namespace vakro::standins
