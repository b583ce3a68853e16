#pragma once
// The signals that ask the launcher to end (SIGTERM, SIGINT, SIGHUP): each
// becomes a quit that the next pass of the window or of the tray-only loop
// takes, as "Exit completely" does, so the window closes, the settings and
// the window's place are saved and the process ends through exit_launcher.
// A watchdog ends it after 2 s when no pass took the request.
#include <expected>
#include <memory>
#include <string>

#include "platform/termination_signals.h"
#include "shell/process_end.h"
#include "shell/tray.h"
#include "shell/wake.h"

namespace vakro::shell {

// On the signal watch's thread: notes the request and wakes the main thread.
void on_end_signal(int signal, const std::shared_ptr<ContextSlot>& slot,
                   const ExitWatchdogStarter& start_watchdog);
// After 2 s, ends the process unless a pass took the request.
void end_signal_watchdog(const std::shared_ptr<ContextSlot>& slot, const Sleep& sleep);
void start_end_signal_watchdog(std::shared_ptr<ContextSlot> slot);

// From here on the three signals are requests to end; the watch lives as
// long as the process does. The error text when they keep their handling.
[[nodiscard]] std::expected<std::unique_ptr<platform::TerminationSignals>, std::string> watch_end_signals(
    std::shared_ptr<ContextSlot> slot);

}  // namespace vakro::shell
