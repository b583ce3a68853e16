#pragma once
// Ending the process: the one exit road of a normal quit and the watchdog
// that forces it when a window quit does not complete.
#include <chrono>
#include <functional>

namespace vakro::shell {

// Writes "Vakro Launcher exits" and ends the process at once with code 0:
// worker threads are cut off and no destructor runs.
[[noreturn]] void exit_launcher();

using Sleep = std::function<void(std::chrono::milliseconds)>;
[[nodiscard]] Sleep real_sleep();

// Thread body: after 3 s, warns that the window did not close and exits.
void quit_watchdog(const Sleep& sleep);
// Starts quit_watchdog on a thread of its own that nothing joins.
void start_quit_watchdog();

}  // namespace vakro::shell
