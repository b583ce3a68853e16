/*
 * Hands a signal from the watch's thread to the main thread through slot->end_signal, where 0
 * means no request. Whichever side exchanges it back to 0 has taken the request, so a pass and the
 * watchdog do not both act on it.
 */
#include "shell/end_signals.h"

#include "base/log.h"
#include "shell/logging.h"

namespace vakro::shell {

void on_end_signal(int signal, const std::shared_ptr<ContextSlot>& slot,
                   const ExitWatchdogStarter& start_watchdog) {
  log::info(kShellTarget, "{} received: quitting", platform::signal_name(signal));
  // A second signal before a pass took the first needs no second watchdog.
  if (slot->end_signal.exchange(signal) == 0) start_watchdog(slot);
  // Woken after the exchange, so that the pass this causes finds the request.
  wake_ui(*slot);
}

void end_signal_watchdog(const std::shared_ptr<ContextSlot>& slot, const Sleep& sleep) {
  sleep(std::chrono::seconds(2));
  // Reading and clearing in one step leaves no gap for a pass to take the same signal.
  const int signal = slot->end_signal.exchange(0);
  if (signal == 0) return;
  log::warn(kShellTarget, "the window did not answer {}: exiting", platform::signal_name(signal));
  exit_launcher();
}

void start_end_signal_watchdog(std::shared_ptr<ContextSlot> slot) {
  (void)start_detached_thread("end-watchdog",
                              [slot = std::move(slot)] { end_signal_watchdog(slot, real_sleep()); });
}

std::expected<std::unique_ptr<platform::TerminationSignals>, std::string> watch_end_signals(
    std::shared_ptr<ContextSlot> slot) {
  return platform::TerminationSignals::start(
      [slot = std::move(slot)](int signal) { on_end_signal(signal, slot, start_end_signal_watchdog); });
}

}  // namespace vakro::shell
