#pragma once
// The steps of the approval script's VakroElevation.Run, as the
// powershell.exe stand-in performs them: look for the launcher's window to
// own the prompt (again up to 15 times, 200 ms apart), show the prompt as
// the scenario scripts it, start Windows Installer elevated, stop it at once
// when the launcher has given up meanwhile (the cancel file), else report
// "approved" and wait for it. The waits run on a WaitClock, so tests need
// not wait.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"
#include "scenario.h"

namespace vakro::standins {

struct RunArguments {
  std::uint32_t process_id = 0;
  std::string file{};
  std::string arguments{};
  std::string cancel_file{};
};

// The user's answer as the scenario scripts it. Linux cannot tell whether
// a window of the launcher is visible, so the owner search finds one only
// when the scenario says so.
struct PromptScript {
  bool owner_window = false;
  bool decline = false;
  std::optional<std::int64_t> not_started{};  // the Windows error of a prompt that failed
  std::chrono::milliseconds delay{0};
  bool hold = false;  // answers only once released (after the delay)
};

[[nodiscard]] PromptScript prompt_script(const std::vector<ScenarioRule>& rules);

struct ElevationSeams {
  platform::WaitClock wait;
  std::function<bool()> owner_visible;
  std::function<std::expected<platform::ChildProcess, std::error_code>(const RunArguments&)> start_elevated;
  std::function<bool(const std::string&)> take_cancel_file;  // true when it was there (and is now gone)
  std::function<void(std::string_view)> print_line;          // written and flushed
  std::function<bool()> released;                            // a hold ends once true
};

// Run's exit code: 1223 declined, 1 not started, 1602 stopped after a
// cancel, else Windows Installer's own.
[[nodiscard]] std::uint32_t run_elevation(const RunArguments& run, const PromptScript& prompt,
                                          const ElevationSeams& seams);

}  // namespace vakro::standins
